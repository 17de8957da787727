// SendHttpRequest: one small request whose reply body is kept in memory.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "net/curl_easy.h"
#include "net/http_transfer.h"
#include "net/proxy_transfer.h"
#include "net/transfer_limits.h"
#include "net/transfer_security.h"
#include "net/transfer_trace.h"

namespace {

// Keeps the reply's header lines for the length of one request; nothing reads
// them, but libcurl hands them over whether or not anyone does.
size_t CollectHeaderLine(char* line, size_t size, size_t count, void* headers) {
  size_t n = size * count;
  try {
    static_cast<std::string*>(headers)->append(line, n);
  } catch (...) {
    return 0;  // out of memory: end the transfer rather than unwind through libcurl
  }
  return n;
}

bool IsPost(const std::string& method) { return method == "post" || method == "POST"; }

}  // namespace

size_t WriteToBuffer(char* piece, size_t size, size_t count, void* response) {
  size_t n = size * count;
  auto* buffer = static_cast<ResponseBuffer*>(response);
  if (buffer->capacity == 0) {
    buffer->data.reset(new (std::nothrow) char[ResponseBuffer::kCapacity]);
    if (!buffer->data) {
      buffer->full = true;  // keep nothing, but let the transfer finish
      return n;
    }
    buffer->capacity = ResponseBuffer::kCapacity;
  }
  // Only a contiguous prefix is kept: a later piece stored behind a dropped one
  // would splice non-adjacent parts of the body together.
  if (!buffer->full && n <= static_cast<size_t>(buffer->capacity - buffer->size)) {
    std::memcpy(buffer->data.get() + buffer->size, piece, n);
    buffer->size += static_cast<int32_t>(n);
  } else {
    buffer->full = true;
  }
  return n;
}

CURLcode SendHttpRequest(HttpRequest request) {
  CURLcode result;
  std::string failure;  // the text of a failed transfer
  // A body that is not there must not make libcurl read one from standard input.
  bool badArguments = request.response == nullptr || request.bodyLength < 0 ||
                      (request.body == nullptr && request.bodyLength > 0);
  if (badArguments) {
    result = CURLE_BAD_FUNCTION_ARGUMENT;
    failure = curl_easy_strerror(result);
  } else {
    CurlEasy easy;
    std::string headerLines;  // dropped when the call ends
    easy.Set(CURLOPT_URL, request.url.c_str());
    for (const std::string& line : request.headers) {
      if (!line.empty()) easy.AppendHeader(line.c_str());
    }
    easy.UseHeaders();
    if (IsPost(request.method)) {
      easy.Set(CURLOPT_POST, 1L);
      easy.Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.bodyLength));
      // An empty post still names its (empty) fields, or libcurl would read them.
      easy.Set(CURLOPT_POSTFIELDS, request.body ? request.body : "");
    } else {
      easy.Set(CURLOPT_POST, 0L);
    }
    easy.Set(CURLOPT_FOLLOWLOCATION, 1L);
    LimitTransfer(easy);
    easy.Set(CURLOPT_VERBOSE, 1L);  // the trace goes to standard error
    easy.Set(CURLOPT_DEBUGFUNCTION, TraceWithoutCredentials);  // libcurl's own would print proxy logins
    easy.Set(CURLOPT_HEADERFUNCTION, CollectHeaderLine);
    easy.Set(CURLOPT_HEADERDATA, &headerLines);
    easy.Set(CURLOPT_WRITEFUNCTION, WriteToBuffer);
    easy.Set(CURLOPT_WRITEDATA, request.response);
    RequireVerifiedHttps(easy, request.caFile);
    if (request.timeoutSeconds > 0) {
      easy.Set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.timeoutSeconds));
      easy.Set(CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
    }
    if (!request.cookieFile.empty()) easy.Set(CURLOPT_COOKIEFILE, request.cookieFile.c_str());
    result = PerformThroughSystemProxy(easy, request.url);
    if (result != CURLE_OK) failure = TransferErrorText(easy, result);
  }
  if (result != CURLE_OK) std::printf("curl_wasy_perform error = %s", failure.c_str());
  return result;
}
