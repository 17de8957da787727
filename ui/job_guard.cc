#include "ui/job_guard.h"

#include "engine/install_observer.h"

bool IsFinalStatus(int status) { return status == Finished || status == DownloadFailed || status == UnpackFailed; }

std::optional<int> FailureAfterException(int lastStatus) {
  if (IsFinalStatus(lastStatus)) return std::nullopt;
  if (lastStatus >= Unpacking) return UnpackFailed;
  return DownloadFailed;
}

void JobGuard::Report(int status) noexcept {
  lastStatus_ = status;
  try {
    if (report_) report_(status);
  } catch (...) {
    // Showing a status never stops the job: the wizard learns the outcome
    // from the statuses that follow, or from the job's end.
  }
}
