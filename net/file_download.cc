// DownloadToFile: one URL streamed into a file, with download progress going
// to the install job.
#include <openssl/ssl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/install.h"
#include "net/curl_easy.h"
#include "net/http_transfer.h"
#include "net/proxy_transfer.h"
#include "net/transfer_security.h"
#include "system/clock.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// The handle and the destination of one download. The file is opened only
// when the first piece of body arrives, so an empty reply leaves no file.
class FileDownloader {
 public:
  explicit FileDownloader(const std::string& path) : path_(path) {}
  FileDownloader(const FileDownloader&) = delete;
  FileDownloader& operator=(const FileDownloader&) = delete;

  CurlEasy& easy() { return easy_; }

  // The destination, opened ("wb") on first use; null when it cannot be.
  FILE* file() {
    if (!file_) file_.reset(std::fopen(path_.c_str(), "wb"));
    return file_.get();
  }

 private:
  const std::string& path_;
  // Declared before the handle, so the handle is released first and the file
  // closed after it.
  std::unique_ptr<FILE, FileCloser> file_;
  CurlEasy easy_;
};

// libcurl write function of the download (userdata: the FileDownloader). Any
// return other than the piece's length ends the transfer with CURLE_WRITE_ERROR.
size_t WriteToFile(char* piece, size_t size, size_t count, void* downloader) {
  FILE* file = static_cast<FileDownloader*>(downloader)->file();
  if (!file) return static_cast<size_t>(-1);
  return std::fwrite(piece, size, count, file);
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

}  // namespace

int OnDownloadProgress(void* /*unused*/, double downloadTotal, double downloadNow, double /*uploadTotal*/,
                       double /*uploadNow*/) {
  if (downloadTotal > 0 && downloadNow > 0) {
    int percent = static_cast<int>(downloadNow * 100.0 / downloadTotal);
    try {
      Install::Instance().ReportDownloadProgress(percent);
    } catch (...) {
      // An exception must not unwind through libcurl's C frames; a progress
      // report that could not be delivered is simply lost.
    }
  }
  return 0;  // the download is never aborted from here
}

int DownloadToFile(const std::string& url, const std::string& path, std::string& errorText) {
  CURLcode result;
  {
    FileDownloader downloader(path);
    CurlEasy& easy = downloader.easy();
    easy.Set(CURLOPT_WRITEFUNCTION, WriteToFile);
    easy.Set(CURLOPT_WRITEDATA, &downloader);
    easy.Set(CURLOPT_FOLLOWLOCATION, 1L);
    RequireVerifiedHttps(easy, std::string());
    easy.Set(CURLOPT_SSL_CTX_FUNCTION, ReadAheadLargeTlsBuffers);
    // Only connecting is bounded: a large package on a slow line may take any
    // time, and keep-alive probes notice a connection that died silently.
    easy.Set(CURLOPT_CONNECTTIMEOUT_MS, 3000L);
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
    easy.Set(CURLOPT_PROGRESSDATA, &downloader);
    easy.Set(CURLOPT_URL, url.c_str());
    result = PerformThroughSystemProxy(easy, url);
    if (result != CURLE_OK) {
      errorText = TransferErrorText(easy, result);
      std::fprintf(stderr, "curl_easy_perform() failed: %s\n", errorText.c_str());
    }
  }  // the handle is released, then the file closed
  SleepMilliseconds(1000);
  return result == CURLE_OK ? 0 : -1;
}
