// Helpers of the download tests: bodies to serve, the download stand-in's
// URLs, and a progress sink that keeps what it was given.
#pragma once

#include <string>
#include <vector>

#include "system/progress_sink.h"
#include "tests/support/standins_client.h"

namespace download_test {

// size bytes that repeat no short pattern, so that a part out of place
// never matches.
inline std::string Pattern(size_t size, unsigned seed = 0) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xff);
  return bytes;
}

// "https://HOST<path>" of the download stand-in.
inline std::string DownloadUrl(const std::string& path) { return standins::BaseUrl("download") + path; }

// A progress sink that keeps every percent it is given.
struct PercentRecorder {
  static void Record(void* recorder, int percent) {
    static_cast<PercentRecorder*>(recorder)->percents.push_back(percent);
  }
  ProgressSink sink() { return {&Record, this}; }
  std::vector<int> percents;
};

// The index of the first percent below the one before it; -1 when none is.
inline int FirstFall(const std::vector<int>& percents) {
  for (size_t i = 1; i < percents.size(); ++i) {
    if (percents[i] < percents[i - 1]) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace download_test
