#include "net/update_lookup.h"

#include <cstdio>
#include <utility>

#include "build_settings.h"
#include "net/service_exchange.h"

namespace {

constexpr size_t kBodyBufferSize = 256;
constexpr char kBodyFormat[] = "%s&en=%s&myver=%s&sysver=win";
constexpr char kLanguage[] = "en";
constexpr char kOwnVersion[] = "0.0.0";
// The body is constant: its three "%s" give way to the three values, and the
// terminating zero must still fit.
static_assert(sizeof(kBodyFormat) - 6 + (sizeof(kServiceProductKey) - 1) + (sizeof(kLanguage) - 1) +
                  (sizeof(kOwnVersion) - 1) <=
              kBodyBufferSize);

}  // namespace

bool IsRecordableVersion(std::string_view version) {
  if (version.size() > kMaxVersionLength) return false;
  for (char c : version) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!digit && !letter && c != '.' && c != '-') return false;
  }
  return true;
}

int LookupUpdate(std::string& packageUrl, std::string& productVersion) {
  char body[kBodyBufferSize] = {};
  int length = std::snprintf(body, sizeof body, kBodyFormat, kServiceProductKey, kLanguage, kOwnVersion);

  std::string reply =
      PostToService(std::string("https://") + build_settings::kUpdateHost + "/getversion", body, length);
  if (!IsSuccessReply(reply)) return 1;
  packageUrl = ExtractBetween(reply, "\"durl\":\"", "\"");
  std::string version = ExtractBetween(reply, "\"newver\":\"", "\"");
  if (IsRecordableVersion(version)) productVersion = std::move(version);
  return 0;
}
