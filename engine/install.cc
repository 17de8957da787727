#include "engine/install.h"

Install& Install::Instance() {
  static Install job;  // constructed on first use; thread-safe since C++11
  return job;
}

Install::~Install() = default;

namespace {

// trunc(percent * factor + offset) in double precision. The i686 build
// computes on the x87 unit, whose wider intermediates would turn 100 * 0.15 +
// 85 into 99.999...: storing each step into a volatile double rounds it to
// double as the mapping requires.
int MapPercent(int percent, double factor, double offset) {
  volatile double scaled = percent * factor;
  volatile double overall = scaled + offset;
  return static_cast<int>(overall);
}

}  // namespace

void Install::ReportDownloadProgress(int percent) {
  progressCallback(MapPercent(percent, 0.8, 5.0), std::string());
}

void Install::ReportUnpackProgress(int percent) {
  progressCallback(MapPercent(percent, 0.15, 85.0), std::string());
}
