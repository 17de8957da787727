// DownloadToFile: one URL streamed into a file, with download progress going
// to the sink its caller gives.
#include <openssl/ssl.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "net/curl_easy.h"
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
// none). Every write and the final flush are checked: a full disk fails the
// transfer instead of passing as success.
class FileSink {
 public:
  // The caller's open file, written from its current position.
  FileSink(HANDLE file, std::wstring folder) : file_(file), folder_(std::move(folder)) {}
  // A file at path, made on the first piece.
  explicit FileSink(const std::string& path) : path_(&path), folder_(FolderOf(AnsiToWide(path))) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Takes one piece. False when it cannot be kept: the file cannot be made,
  // the drive lacks room for the announced length, or a write fails.
  bool Take(const char* piece, size_t size, curl_off_t announcedLength) {
    if (!started_) {
      started_ = true;
      if (announcedLength > 0 && !RoomFor(static_cast<uint64_t>(announcedLength))) {
        noSpace_ = true;
        return false;
      }
      if (!Open()) return false;
      buffer_.reset(new (std::nothrow) char[kWriteBufferBytes]);
      if (!buffer_) return false;
    }
    if (buffered_ + size > kWriteBufferBytes && !Flush()) return false;
    if (size > kWriteBufferBytes) return Write(piece, size);
    std::memcpy(buffer_.get() + buffered_, piece, size);
    buffered_ += size;
    return true;
  }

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
  uint64_t written_ = 0;
  bool started_ = false;
  bool noSpace_ = false;
};

// The handle, the destination and the progress sink of one download.
class FileDownloader {
 public:
  FileDownloader(FileSink& sink, ProgressSink progress) : sink_(sink), progress_(progress) {}
  FileDownloader(const FileDownloader&) = delete;
  FileDownloader& operator=(const FileDownloader&) = delete;

  CurlEasy& easy() { return easy_; }
  FileSink& sink() { return sink_; }
  // libcurl's client pointer of OnDownloadProgress.
  ProgressSink* progress() { return &progress_; }

 private:
  FileSink& sink_;
  ProgressSink progress_;
  CurlEasy easy_;
};

// libcurl write function of the download (userdata: the FileDownloader). Any
// return other than the piece's length ends the transfer with CURLE_WRITE_ERROR.
size_t WriteToFile(char* piece, size_t size, size_t count, void* userdata) {
  auto* downloader = static_cast<FileDownloader*>(userdata);
  curl_off_t length = -1;
  curl_easy_getinfo(downloader->easy().unsafe_get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  const size_t n = size * count;
  return downloader->sink().Take(piece, n, length) ? n : 0;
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

// The transfer's result; errorText set on failure.
CURLcode Download(const std::string& url, FileSink& sink, ProgressSink progress, std::string& errorText) {
  CURLcode result;
  std::string failure;  // the transfer's own text, read while the handle exists
  {
    FileDownloader downloader(sink, progress);
    CurlEasy& easy = downloader.easy();
    easy.Set(CURLOPT_WRITEFUNCTION, WriteToFile);
    easy.Set(CURLOPT_WRITEDATA, &downloader);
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
    // these counts as doubles.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    easy.Set(CURLOPT_PROGRESSFUNCTION, OnDownloadProgress);
#pragma GCC diagnostic pop
    easy.Set(CURLOPT_PROGRESSDATA, downloader.progress());
    easy.Set(CURLOPT_URL, url.c_str());
    result = PerformThroughSystemProxy(easy, url);
    if (result != CURLE_OK) failure = TransferErrorText(easy, result);
  }  // the handle is released, then the file finished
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
                   ProgressSink progress) {
  FileSink sink(file, folder);
  return Download(url, sink, progress, errorText) == CURLE_OK ? 0 : -1;
}
