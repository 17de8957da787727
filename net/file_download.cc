// DownloadToFile: one URL streamed into a file, with download progress going
// to the sink its caller gives.
#include <openssl/ssl.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "net/curl_easy.h"
#include "net/download_resume.h"
#include "net/http_transfer.h"
#include "net/proxy_transfer.h"
#include "net/transfer_limits.h"
#include "net/transfer_security.h"
#include "system/clock.h"
#include "system/scoped_handle.h"
#include "system/text_conversion.h"

namespace {

// Pieces are gathered up to this size before they are written: under Wine
// every write is a trip through the file system.
constexpr size_t kWriteBufferBytes = 256 * 1024;

// Where the body goes: a file the caller holds open, or a file at a path
// that is created when the first piece arrives (so an empty reply leaves
// none). It outlives the requests of one download: a request for the rest
// appends to it, a whole body sent again starts it over. Every write and the
// final flush are checked: a full disk fails the transfer instead of passing
// as success.
class FileSink {
 public:
  // The caller's open file, written from its current position.
  // tee hears of every write and every start over.
  FileSink(HANDLE file, std::wstring folder, WriteSink tee = {})
      : file_(file), folder_(std::move(folder)), tee_(tee) {}
  // A file at path, made on the first piece.
  explicit FileSink(const std::string& path) : path_(&path), folder_(FolderOf(AnsiToWide(path))) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Makes ready for the body of a reply that brings announcedLength bytes
  // (-1: unknown): Write starts the file over (whatever this download wrote
  // goes, the file and its handle stay), Append continues behind what
  // arrived. False when the body cannot be kept: the file cannot be made, or
  // the drive lacks room for it (with what is still buffered).
  bool Begin(ReplyUse use, curl_off_t announcedLength) {
    if (use == ReplyUse::Write && !StartOver()) return false;
    if (announcedLength > 0 && !RoomFor(static_cast<uint64_t>(announcedLength) + buffered_)) {
      noSpace_ = true;
      return false;
    }
    if (!opened_) {
      if (!Open()) return false;
      opened_ = true;
      buffer_.reset(new (std::nothrow) char[kWriteBufferBytes]);
      if (!buffer_) return false;
    }
    return true;
  }

  // Takes one piece of the body begun last. False when a write fails.
  bool Take(const char* piece, size_t size) {
    taken_ += size;
    if (buffered_ + size > kWriteBufferBytes && !Flush()) return false;
    if (size > kWriteBufferBytes) return Write(piece, size);
    std::memcpy(buffer_.get() + buffered_, piece, size);
    buffered_ += size;
    return true;
  }

  // Drops whatever this download took, buffered or written, and goes back
  // to where the file was first written from. False when the file cannot
  // be cut back.
  bool StartOver() {
    taken_ = 0;
    buffered_ = 0;
    if (written_ == 0) return true;
    written_ = 0;
    tee_.StartedOver();
    HANDLE file = owned_ ? owned_.unsafe_get() : file_;
    return SetFilePointerEx(file, start_, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  }

  // Bytes of the body kept so far, buffered or written: where a request for
  // the rest starts.
  uint64_t taken() const { return taken_; }

  // Writes what is still buffered and, for a file made here, closes it.
  // False on a write or close error.
  bool Finish() {
    bool ok = Flush();
    if (owned_) {
      // Closed by hand to see its result.
      if (!CloseHandle(owned_.release())) {
        if (ok) RememberWriteError(GetLastError());
        ok = false;
      }
    }
    return ok;
  }

  // A transfer that failed for want of room leaves no part of the body that
  // took room: whatever was written is dropped (the file stays, empty).
  void DropWhatWasWritten() {
    HANDLE file = owned_ ? owned_.unsafe_get() : file_;
    if (file == INVALID_HANDLE_VALUE) {
      if (path_ && written_ > 0) {  // closed already: open it again to empty it
        ScopedFileHandle again(CreateFileW(AnsiToWide(*path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      }
      return;
    }
    buffered_ = 0;
    if (written_ > 0) tee_.StartedOver();
    written_ = 0;
    SetFilePointerEx(file, start_, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }

  // The drive is too small for the package, or filled up while it came.
  bool noSpace() const { return noSpace_; }

 private:
  static std::wstring FolderOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::wstring();  // the current folder
    return path.substr(0, cut + 1);
  }

  // The free space that this user may fill on the folder's drive.
  bool RoomFor(uint64_t bytes) const {
    ULARGE_INTEGER free = {};
    if (!GetDiskFreeSpaceExW(folder_.empty() ? nullptr : folder_.c_str(), &free, nullptr, nullptr)) {
      return true;  // unknown: the writes will tell
    }
    return bytes <= free.QuadPart;
  }

  bool Open() {
    if (path_) {
      owned_.reset(CreateFileW(AnsiToWide(*path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
      return owned_.valid();
    }
    LARGE_INTEGER nowhere = {};
    return file_ != INVALID_HANDLE_VALUE && SetFilePointerEx(file_, nowhere, &start_, FILE_CURRENT);
  }

  bool Flush() {
    if (buffered_ == 0) return true;
    const size_t size = buffered_;
    buffered_ = 0;
    return Write(buffer_.get(), size);
  }

  bool Write(const char* data, size_t size) {
    HANDLE file = owned_ ? owned_.unsafe_get() : file_;
    while (size > 0) {
      DWORD done = 0;
      DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
      if (!WriteFile(file, data, chunk, &done, nullptr) || done == 0) {
        RememberWriteError(done == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError());
        return false;
      }
      data += done;
      size -= done;
      written_ += done;
    }
    tee_.Wrote(written_);
    return true;
  }

  void RememberWriteError(DWORD error) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) noSpace_ = true;
  }

  HANDLE file_ = INVALID_HANDLE_VALUE;  // the caller's, not owned
  const std::string* path_ = nullptr;   // or the path of a file made here
  ScopedFileHandle owned_;
  std::wstring folder_;                 // where the free space is measured
  LARGE_INTEGER start_ = {};            // where the caller's file was written from
  std::unique_ptr<char[]> buffer_;
  size_t buffered_ = 0;
  uint64_t written_ = 0;  // bytes written to the file, from start_
  uint64_t taken_ = 0;    // bytes taken: written_ and the buffered ones
  bool opened_ = false;
  bool noSpace_ = false;
  WriteSink tee_;
};

// One request of a download: its handle, the headers of its reply, and
// where the reply's body goes.
class Request {
 public:
  Request(FileSink& sink, DownloadPercent& percent, const ResumePoint& from)
      : sink_(sink), percent_(percent), from_(from) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  CurlEasy& easy() { return easy_; }
  const ReplyHeaders& reply() const { return reply_; }
  // A piece of the final reply's body arrived.
  bool began() const { return began_; }
  // The final reply was refused; what arrived before is kept.
  bool refused() const { return refused_; }
  void TakeHeaderLine(std::string_view line) { reply_.Take(line); }

  // One piece of the body; false ends the transfer (CURLE_WRITE_ERROR).
  bool TakePiece(const char* piece, size_t size) {
    if (!began_) {
      began_ = true;
      use_ = JudgeReply(reply_, from_);
      if (use_ == ReplyUse::Refuse) {
        refused_ = true;
        return false;
      }
      curl_off_t length = -1;
      curl_easy_getinfo(easy_.unsafe_get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (!sink_.Begin(use_, length)) return false;
    }
    return sink_.Take(piece, size);
  }

  // A final reply that brought no body: refused, or, when it is the whole
  // body, an empty one that replaces what arrived before. False when it is
  // refused or the file cannot be cut back.
  bool TakeEmptyReply() {
    use_ = JudgeReply(reply_, from_);
    if (use_ == ReplyUse::Refuse) {
      refused_ = true;
      return false;
    }
    return use_ != ReplyUse::Write || sink_.StartOver();
  }

  // libcurl's counts of this request, on the whole body's scale.
  void ReportProgress(double total, double now) { percent_.Report(reply_, from_, total, now); }

  // Where the next request starts, if this one broke: behind what arrived,
  // with the validator of the body it belongs to. Its validator is empty
  // when the body cannot be continued (no validator, or no 200 or 206).
  ResumePoint Next() const {
    if (!began_ || refused_) return from_;  // nothing of this reply was kept
    ResumePoint next = from_;
    next.offset = static_cast<int64_t>(sink_.taken());
    // The rest is asked of the place that sent this reply.
    char* effective = nullptr;
    if (curl_easy_getinfo(easy_.unsafe_get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      next.url = effective;
    }
    if (use_ == ReplyUse::Write) {
      next.total = reply_.contentLength;
      next.validator = reply_.status == 200 ? ResumeValidator(reply_) : std::string();
    }
    return next;
  }

 private:
  FileSink& sink_;
  DownloadPercent& percent_;
  const ResumePoint from_;
  ReplyHeaders reply_;
  bool began_ = false;
  bool refused_ = false;
  ReplyUse use_ = ReplyUse::Write;
  CurlEasy easy_;
};

// libcurl write function of the download (userdata: the Request). Any
// return other than the piece's length ends the transfer with CURLE_WRITE_ERROR.
size_t WriteToFile(char* piece, size_t size, size_t count, void* userdata) {
  const size_t n = size * count;
  return static_cast<Request*>(userdata)->TakePiece(piece, n) ? n : 0;
}

// libcurl header function of the download (userdata: the Request).
size_t TakeHeaderLine(char* line, size_t size, size_t count, void* userdata) {
  const size_t n = size * count;
  static_cast<Request*>(userdata)->TakeHeaderLine(std::string_view(line, n));
  return n;
}

// libcurl progress function of the download (client pointer: the Request).
int OnRequestProgress(void* request, double downloadTotal, double downloadNow, double /*uploadTotal*/,
                      double /*uploadNow*/) {
  static_cast<Request*>(request)->ReportProgress(downloadTotal, downloadNow);
  return 0;  // the download is never aborted from here
}

// What one socket read may fetch at once: a few dozen TLS records.
constexpr int kTlsReadBufferBytes = 256 * 1024;

// libcurl's hook into the TLS context of the download, before its connection
// is made. Every socket read costs two server round trips under Wine, and the
// servers send records of 16 KiB, which OpenSSL by default fetches in two
// reads each (header, then body): read-ahead into a large buffer fetches
// whatever has arrived in one read instead.
CURLcode ReadAheadLargeTlsBuffers(CURL* /*easy*/, void* sslContext, void* /*unused*/) {
  SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
  SSL_CTX_set_read_ahead(context, 1);
  SSL_CTX_set_default_read_buffer_len(context, kTlsReadBufferBytes);
  return CURLE_OK;
}

// Sends one request of a download for the body from `from` on; its result,
// and failure set to its text. next: where a request for the rest would
// start.
CURLcode Perform(FileSink& sink, DownloadPercent& percent, const ResumePoint& from, std::string& failure,
                 ResumePoint& next) {
  const std::string& url = from.url;
  Request request(sink, percent, from);
  CurlEasy& easy = request.easy();
  easy.Set(CURLOPT_WRITEFUNCTION, WriteToFile);
  easy.Set(CURLOPT_WRITEDATA, &request);
  easy.Set(CURLOPT_HEADERFUNCTION, TakeHeaderLine);
  easy.Set(CURLOPT_HEADERDATA, &request);
  easy.Set(CURLOPT_FOLLOWLOCATION, 1L);
  RequireVerifiedHttps(easy, std::string());
  easy.Set(CURLOPT_SSL_CTX_FUNCTION, ReadAheadLargeTlsBuffers);
  // No overall limit: a large package on a slow line may take any time.
  // Connecting is bounded, a transfer that receives nothing for a minute
  // fails, and keep-alive probes notice a connection that died silently.
  easy.Set(CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  LimitTransfer(easy);
  easy.Set(CURLOPT_NOSIGNAL, 1L);
  easy.Set(CURLOPT_TCP_KEEPALIVE, 1L);
  easy.Set(CURLOPT_TCP_KEEPIDLE, 120L);
  easy.Set(CURLOPT_TCP_KEEPINTVL, 60L);
  easy.Set(CURLOPT_NOPROGRESS, 0L);
  // The double-precision progress function: the percentage is computed from
  // these counts as doubles (OnDownloadProgress).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  easy.Set(CURLOPT_PROGRESSFUNCTION, OnRequestProgress);
#pragma GCC diagnostic pop
  easy.Set(CURLOPT_PROGRESSDATA, &request);
  std::string ifRange;
  if (from.offset > 0) {
    // The rest, and only if the body is still the one whose part arrived:
    // a changed body comes whole (200) instead.
    const std::string range = std::to_string(from.offset) + "-";
    easy.Set(CURLOPT_RANGE, range.c_str());
    ifRange = "If-Range: " + from.validator;
    easy.AppendHeader(ifRange.c_str());
    easy.UseHeaders();
  }
  easy.Set(CURLOPT_URL, url.c_str());
  CURLcode result = PerformThroughSystemProxy(easy, url);
  if (result == CURLE_OK && !request.began() && !request.TakeEmptyReply()) {
    result = CURLE_WRITE_ERROR;  // refused (below), or the part that arrived could not be dropped
  }
  if (request.refused()) {
    result = CURLE_HTTP_RETURNED_ERROR;
    failure = RefusedReplyText(request.reply());
  } else if (result != CURLE_OK) {
    failure = TransferErrorText(easy, result);
  }
  next = request.Next();
  return result;
}

// The download: a request for the whole body, and, while it broke after a
// part of a body that can be continued arrived, up to kResumeAttempts
// requests for the rest, each after its pause. The result of the last
// request; errorText set on failure.
CURLcode Download(const std::string& url, FileSink& sink, ProgressSink progress, std::string& errorText) {
  DownloadPercent percent(progress);
  ResumePoint from;
  from.url = url;
  CURLcode result;
  std::string failure;  // the last request's own text
  for (int resumes = 0;; ++resumes) {
    ResumePoint next;
    result = Perform(sink, percent, from, failure, next);
    if (result == CURLE_OK || !IsBrokenTransfer(result) || next.offset == 0 || next.validator.empty() ||
        resumes == kResumeAttempts) {
      break;
    }
    std::fprintf(stderr, "curl_easy_perform() failed: %s; asking for the rest from byte %lld\n", failure.c_str(),
                 static_cast<long long>(next.offset));
    from = next;
    SleepMilliseconds(ResumePauseMs(resumes));
  }
  // The last buffered piece, and the closing of a file made here, can fail
  // too (a full disk): the transfer has not succeeded until both are done.
  if (!sink.Finish() && result == CURLE_OK) {
    result = CURLE_WRITE_ERROR;
    failure = curl_easy_strerror(result);
  }
  if (result != CURLE_OK) {
    if (sink.noSpace()) {
      errorText = kNoDiskSpaceText;
      sink.DropWhatWasWritten();
    } else {
      errorText = failure;
    }
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", errorText.c_str());
  }
  SleepMilliseconds(1000);
  return result;
}

}  // namespace

int OnDownloadProgress(void* sink, double downloadTotal, double downloadNow, double /*uploadTotal*/,
                       double /*uploadNow*/) {
  if (downloadTotal > 0 && downloadNow > 0) {
    int percent = static_cast<int>(downloadNow * 100.0 / downloadTotal);
    try {
      (*static_cast<const ProgressSink*>(sink))(percent);
    } catch (...) {
      // An exception must not unwind through libcurl's C frames; a progress
      // report that could not be delivered is simply lost.
    }
  }
  return 0;  // the download is never aborted from here
}

// The outcome that callers of DownloadToFile rely on: 0 or -1.
int DownloadToFile(const std::string& url, const std::string& path, std::string& errorText, ProgressSink progress) {
  FileSink sink(path);
  return Download(url, sink, progress, errorText) == CURLE_OK ? 0 : -1;
}

int DownloadToFile(const std::string& url, HANDLE file, const std::wstring& folder, std::string& errorText,
                   ProgressSink progress, WriteSink tee) {
  FileSink sink(file, folder, tee);
  return Download(url, sink, progress, errorText) == CURLE_OK ? 0 : -1;
}
