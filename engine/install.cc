#include "engine/install.h"

Install& Install::Instance() {
  static Install job;  // constructed on first use; thread-safe since C++11
  return job;
}

Install::~Install() = default;

void Install::ReportDownloadProgress(int percent) {
  progressCallback(static_cast<int>(percent * 0.8 + 5.0), std::string());
}

void Install::ReportUnpackProgress(int percent) {
  progressCallback(static_cast<int>(percent * 0.15 + 85.0), std::string());
}
