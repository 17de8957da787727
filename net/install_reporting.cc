#include "net/install_reporting.h"

#include <cstdio>

#include "build_settings.h"
#include "net/service_exchange.h"

namespace {

// Posts the formatted body to path on the reporting service; 0 when the reply
// passes the success rule. length is what snprintf returned for a buffer of
// capacity bytes: a body that did not fit whole is not sent.
int PostReport(const char* path, const char* body, int length, size_t capacity) {
  if (length < 0 || static_cast<size_t>(length) >= capacity) {
    std::fprintf(stderr, "%s not sent: the report does not fit its %u-byte buffer\n", path,
                 static_cast<unsigned>(capacity));
    return 1;
  }
  std::string reply = PostToService(std::string("https://") + build_settings::kReportHost + path, body, length);
  return IsSuccessReply(reply) ? 0 : 1;
}

}  // namespace

int ReportInstallStart(std::string system) {
  char body[256] = {};
  int length = std::snprintf(body, sizeof body, "%s&system=%s&lang=en", kServiceProductKey, system.c_str());
  return PostReport("/install_start", body, length, sizeof body);
}

int ReportInstallEnd(int status, const std::string& error, int seconds, std::string system) {
  char body[1024] = {};
  int length = std::snprintf(body, sizeof body, "%s&status=%d&tm=%d&system=%s&error=%s&lang=en", kServiceProductKey,
                             status, seconds, system.c_str(), error.c_str());
  return PostReport("/install_end", body, length, sizeof body);
}
