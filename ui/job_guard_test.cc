#include "ui/job_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/install_observer.h"

namespace {

TEST(JobGuard, FailureAfterExceptionFitsTheStepThatFailed) {
  const std::pair<int, std::optional<int>> cases[] = {
      {0, DownloadFailed},           {Started, DownloadFailed},      {Downloading, DownloadFailed},
      {Unpacking, UnpackFailed},     {CreatingShortcuts, UnpackFailed}, {Registering, UnpackFailed},
      {Finished, std::nullopt},      {DownloadFailed, std::nullopt}, {UnpackFailed, std::nullopt},
  };
  for (const auto& [last, failure] : cases) EXPECT_EQ(FailureAfterException(last), failure) << last;
}

// One job: the statuses it reports before it ends, and how it ends.
struct JobCase {
  const char* name;
  std::vector<int> reported;
  enum { kReturns, kBadAlloc, kOtherException, kNotAnException } end;
  std::vector<int> shown;  // every status the wizard receives, in order
};

TEST(JobGuard, EveryJobEndsWithAnOutcome) {
  const JobCase cases[] = {
      {"success", {1, 2, 3, 4, 5, 10}, JobCase::kReturns, {1, 2, 3, 4, 5, 10}},
      {"download failed", {1, 2, -2}, JobCase::kReturns, {1, 2, -2}},
      {"no memory before the start report", {}, JobCase::kBadAlloc, {-2}},
      {"no memory while downloading", {1, 2}, JobCase::kBadAlloc, {1, 2, -2}},
      {"no memory while unpacking", {1, 2, 3}, JobCase::kBadAlloc, {1, 2, 3, -3}},
      {"no memory while registering", {1, 2, 3, 4, 5}, JobCase::kBadAlloc, {1, 2, 3, 4, 5, -3}},
      {"another exception while unpacking", {1, 2, 3}, JobCase::kOtherException, {1, 2, 3, -3}},
      {"not an exception class", {1}, JobCase::kNotAnException, {1, -2}},
      // The outcome was reported; only the end report failed.
      {"no memory after the success", {1, 2, 3, 4, 5, 10}, JobCase::kBadAlloc, {1, 2, 3, 4, 5, 10}},
      {"no memory after a failure", {1, 2, 3, -3}, JobCase::kBadAlloc, {1, 2, 3, -3}},
  };
  for (const JobCase& c : cases) {
    std::vector<int> shown;
    JobGuard guard([&shown](int status) { shown.push_back(status); });
    // An exception that got out of Run would fail the test here.
    guard.Run([&] {
      for (int status : c.reported) guard.Report(status);
      switch (c.end) {
        case JobCase::kReturns:
          return;
        case JobCase::kBadAlloc:
          throw std::bad_alloc();
        case JobCase::kOtherException:
          throw std::runtime_error("broken");
        case JobCase::kNotAnException:
          throw 42;
      }
    });
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST(JobGuard, AStatusThatCannotBeShownDoesNotStopTheJob) {
  std::vector<int> shown;
  // The wizard's callback runs out of memory showing the failure (opening
  // the browser, say): the job still runs to its end, and nothing is
  // reported twice.
  JobGuard guard([&shown](int status) {
    shown.push_back(status);
    if (status == DownloadFailed) throw std::bad_alloc();
  });
  bool jobWentOn = false;
  guard.Run([&] {
    guard.Report(Started);
    guard.Report(DownloadFailed);
    jobWentOn = true;
  });
  EXPECT_TRUE(jobWentOn);
  EXPECT_EQ(shown, (std::vector<int>{Started, DownloadFailed}));
}

}  // namespace
