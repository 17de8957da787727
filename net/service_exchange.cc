#include "net/service_exchange.h"

#include <string_view>

#include "net/http_transfer.h"

namespace {

constexpr int32_t kTimeoutSeconds = 10;
constexpr char kCodeMarker[] = "{\"code\":";

}  // namespace

std::string PostToService(const std::string& url, const char* body, int32_t length) {
  ResponseBuffer reply;
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.response = &reply;
  request.body = body;
  request.bodyLength = length;
  request.timeoutSeconds = kTimeoutSeconds;
  // A failed transfer leaves the reply empty, which the success rule refuses.
  SendHttpRequest(request);
  return reply.Text();
}

std::string ExtractBetween(const std::string& text, const std::string& start, const std::string& end) {
  // Replies are read as terminated strings: nothing behind a zero byte counts.
  std::string_view searched(text.c_str());
  size_t from = searched.find(start);
  if (from == std::string_view::npos) return std::string();
  from += start.size();
  size_t to = searched.find(end, from);
  if (to == std::string_view::npos) return std::string();
  return std::string(searched.substr(from, to - from));
}

bool IsSuccessReply(const std::string& reply) { return ExtractBetween(reply, kCodeMarker, ",") == "0"; }
