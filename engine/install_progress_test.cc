#include <gtest/gtest.h>

#include <vector>

#include "engine/install.h"

namespace {

struct Mapping {
  int percent;
  int overall;
};

std::vector<int> Overall(void (Install::*report)(int), const std::vector<Mapping>& cases) {
  std::vector<int> seen;
  Install& job = Install::Instance();
  job.progressCallback = [&](int overall, const std::string& text) {
    EXPECT_TRUE(text.empty());
    seen.push_back(overall);
  };
  for (const Mapping& m : cases) (job.*report)(m.percent);
  job.progressCallback = nullptr;
  return seen;
}

std::vector<int> Expected(const std::vector<Mapping>& cases) {
  std::vector<int> out;
  for (const Mapping& m : cases) out.push_back(m.overall);
  return out;
}

TEST(InstallProgress, DownloadFillsFiveToEightyFive) {
  // Truncated toward zero, never clamped.
  const std::vector<Mapping> cases = {{0, 5}, {1, 5}, {2, 6}, {50, 45}, {99, 84}, {100, 85}, {110, 93}, {-10, -3}};
  EXPECT_EQ(Overall(&Install::ReportDownloadProgress, cases), Expected(cases));
}

TEST(InstallProgress, UnpackFillsEightyFiveToHundred) {
  const std::vector<Mapping> cases = {{0, 85}, {6, 85}, {7, 86}, {40, 91}, {50, 92}, {100, 100}, {120, 103}};
  EXPECT_EQ(Overall(&Install::ReportUnpackProgress, cases), Expected(cases));
}

}  // namespace
