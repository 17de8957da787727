// What the wizard's worker thread makes sure of, whatever the install job
// does: the job ends with an outcome the wizard can show. A job that stops by
// an exception (an allocation that failed, anywhere in it) is reported as the
// failure of the step it was in, so the wizard shows an error and can be
// closed instead of waiting for a status that never comes.
#pragma once

#include <functional>
#include <optional>
#include <utility>

// True for the statuses after which the job reports no more: Finished (10),
// DownloadFailed (-2), UnpackFailed (-3).
bool IsFinalStatus(int status);

// The failure to report for a job that stopped after it reported lastStatus
// (0: none yet): DownloadFailed while no package had arrived (nothing, 1 or
// 2), UnpackFailed from the unpacking on (3, 4, 5); nothing after a final
// status.
std::optional<int> FailureAfterException(int lastStatus);

// Runs one job on the calling thread and passes its statuses on.
class JobGuard {
 public:
  // report: where the statuses go (the wizard's status callback).
  explicit JobGuard(std::function<void(int status)> report) : report_(std::move(report)) {}
  JobGuard(const JobGuard&) = delete;
  JobGuard& operator=(const JobGuard&) = delete;

  // The status callback to give the job: notes the status and passes it on.
  // Never throws: whatever report throws stays here, so the job goes on.
  void Report(int status) noexcept;

  // Runs job. When it throws, reports FailureAfterException of the last
  // status that went through Report. Never throws.
  template <typename Job>
  void Run(Job&& job) noexcept {
    try {
      job();
    } catch (...) {
      if (std::optional<int> failure = FailureAfterException(lastStatus_)) Report(*failure);
    }
  }

 private:
  std::function<void(int)> report_;
  int lastStatus_ = 0;  // the thread that runs the job only
};
