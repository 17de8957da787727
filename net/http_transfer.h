// HTTP(S) transfers over libcurl's easy interface: small form posts whose reply
// is kept in memory, and downloads streamed into a file. Every transfer owns a
// fresh easy handle for the length of one call, is https only (redirects
// included), verifies the server's certificate and host name, follows at most
// five redirects, fails when nothing arrives for 60 seconds
// (net/transfer_limits.h), and goes through the proxy that the user's Windows
// settings choose for its URL (net/proxy_transfer.h).
#pragma once

#include <curl/curl.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/progress_sink.h"
#include "system/write_sink.h"

// Reply sink of SendHttpRequest, owned by the caller. Holds a contiguous
// prefix of the body of at most kCapacity bytes: once a piece does not fit,
// neither it nor any later piece is stored.
struct ResponseBuffer {
  static constexpr int32_t kCapacity = 102400;

  std::unique_ptr<char[]> data;  // kCapacity bytes, allocated when the first piece arrives
  int32_t size = 0;              // bytes stored; data carries no terminator
  int32_t capacity = 0;          // 0 until data exists, then kCapacity
  bool full = false;             // a piece did not fit; nothing more is stored

  // The stored bytes as a text of exactly size bytes.
  std::string Text() const { return size > 0 ? std::string(data.get(), size) : std::string(); }
};

// One request of SendHttpRequest.
struct HttpRequest {
  std::string method;                // "post" or "POST": a post with body; anything else: GET
  std::string url;
  ResponseBuffer* response = nullptr;  // never null
  std::vector<std::string> headers;  // complete header lines; empty entries are skipped
  const char* body = nullptr;        // not copied; valid until the call returns
  int32_t bodyLength = 0;
  std::string cookieFile;            // handed to libcurl when not empty
  std::string caFile;                // PEM trust anchors for this request when not empty
  int32_t timeoutSeconds = 0;        // connect limit and whole-transfer limit; <= 0: none
};

// Performs one request and collects the body into *request.response (on
// success and failure alike). Returns libcurl's result code, CURLE_OK (0) on
// success; HTTP error statuses are no failure. A failure also prints
// "curl_wasy_perform error = <libcurl's text>" (no line end) to standard
// output, or the proxy's refusal (TransferErrorText). libcurl's trace goes to
// standard error without credentials (TraceWithoutCredentials). A null
// response, a negative bodyLength or a missing body of positive length fail
// with CURLE_BAD_FUNCTION_ARGUMENT and send nothing.
CURLcode SendHttpRequest(HttpRequest request);

// libcurl write function of SendHttpRequest (userdata: the ResponseBuffer).
// Allocates the storage on the first piece; always returns size * count so the
// transfer goes on.
size_t WriteToBuffer(char* piece, size_t size, size_t count, void* response);

// The error text of a download that does not fit on its drive.
inline constexpr char kNoDiskSpaceText[] = "Not enough free disk space for the package";

// Streams url into the file at path, created when the first piece of body
// arrives (an empty body creates no file). Hands the percent downloaded to
// progress (OnDownloadProgress), never less than it handed before. Returns 0
// on success; -1 on failure, with errorText replaced by libcurl's text for
// the error, or the proxy's refusal (TransferErrorText), and printed to
// standard error. Connecting takes at most 3 s; a transfer fails when nothing
// arrives for 60 s ("Timeout was reached").
//
// A transfer that breaks (IsBrokenTransfer) after a part of a 200 reply
// arrived is resumed when that reply carried a validator (a strong ETag,
// else Last-Modified; net/download_resume.h): up to kResumeAttempts more
// requests, each after its pause (SleepMilliseconds(ResumePauseMs(i))), ask
// for the rest with Range and If-Range; a 206 that continues the part is
// appended, a 200 (the range ignored, or the body changed) starts the file
// over, any other reply fails the download ("Resuming the download failed
// (HTTP N)") and keeps the part. Each request goes through the system's
// proxy like the first; progress counts the whole body.
//
// A write or close error of the file fails the transfer ("Failed writing
// received data to disk/application"). A body (or the rest asked for) whose
// announced length exceeds the free space of the file's drive fails at once,
// and a drive that fills up fails the transfer: both with kNoDiskSpaceText,
// and what was written of the body is dropped (the file stays empty). After
// any other failure the file keeps what arrived. Every call ends with one
// SleepMilliseconds(1000), however many requests it made.
int DownloadToFile(const std::string& url, const std::string& path, std::string& errorText,
                   ProgressSink progress = {});

// The same into a file the caller holds open for writing (never closed
// here), from its current position; folder is where its drive's free space
// is measured. An empty body writes nothing. tee hears, after every write,
// how many bytes of the body the file holds, and when the file starts over
// (a body sent whole again, or one dropped for want of room).
int DownloadToFile(const std::string& url, HANDLE file, const std::wstring& folder, std::string& errorText,
                   ProgressSink progress = {}, WriteSink tee = {});

// The percent of a download, in the form of libcurl's progress function
// (its client pointer: the ProgressSink): when both counts are positive,
// hands trunc(downloadNow * 100 / downloadTotal) to the sink. Always
// returns 0. DownloadToFile gives it the counts of the whole body.
int OnDownloadProgress(void* sink, double downloadTotal, double downloadNow, double uploadTotal, double uploadNow);
