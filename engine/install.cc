#include "engine/install.h"

Install& Install::Instance() {
  static Install job;  // constructed on first use; thread-safe since C++11
  return job;
}

Install::~Install() = default;

namespace {

// trunc(percent * factor + offset) in double precision (the build computes
// doubles in SSE2 registers, so 100 * 0.15 + 85 is exactly 100).
int MapPercent(int percent, double factor, double offset) {
  return static_cast<int>(percent * factor + offset);
}

}  // namespace

void Install::ReportDownloadProgress(int percent) {
  progressCallback(MapPercent(percent, 0.8, 5.0), std::string());
}

void Install::ReportUnpackProgress(int percent) {
  progressCallback(MapPercent(percent, 0.15, 85.0), std::string());
}
