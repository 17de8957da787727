#include "net/update_lookup.h"

#include <cstdio>
#include <string_view>

#include "build_settings.h"
#include "net/http_transfer.h"

namespace {

constexpr size_t kBodyBufferSize = 256;
constexpr char kBodyFormat[] = "soft=marrowtide&en=%s&myver=%s&sysver=win";
constexpr char kLanguage[] = "en";
constexpr char kOwnVersion[] = "0.0.0";
// The body is constant: its two "%s" give way to the two values, and the
// terminating zero must still fit.
static_assert(sizeof(kBodyFormat) - 4 + (sizeof(kLanguage) - 1) + (sizeof(kOwnVersion) - 1) <= kBodyBufferSize);

constexpr char kCodeMarker[] = "{\"code\":";

}  // namespace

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

int LookupUpdate(std::string& packageUrl, std::string& productVersion) {
  char body[kBodyBufferSize] = {};
  int length = std::snprintf(body, sizeof body, kBodyFormat, kLanguage, kOwnVersion);

  ResponseBuffer reply;
  HttpRequest request;
  request.method = "POST";
  request.url = std::string("https://") + build_settings::kUpdateHost + "/getversion";
  request.response = &reply;
  request.body = body;
  request.bodyLength = length;
  request.timeoutSeconds = 10;
  // A failed transfer leaves the reply empty, which the success rule refuses.
  SendHttpRequest(request);

  std::string text = reply.Text();
  if (!IsSuccessReply(text)) return 1;
  packageUrl = ExtractBetween(text, "\"durl\":\"", "\"");
  productVersion = ExtractBetween(text, "\"newver\":\"", "\"");
  return 0;
}
