#include "engine/install_observer.h"

namespace {

// A phase's stretch of the bar: overall = trunc(percent * factor + start).
struct PhaseScale {
  double factor;
  double start;
};
constexpr PhaseScale kDownloadScale = {0.8, 5.0};  // 5 to 85
constexpr PhaseScale kUnpackScale = {0.15, 85.0};  // 85 to 100

// The bar's fixed values at the steps between the phases.
constexpr int kAtStart = 2;
constexpr int kAtShortcuts = 95;
constexpr int kAtRegistering = 98;

}  // namespace

int InstallObserver::OverallProgress(InstallPhase phase, int percent) {
  const PhaseScale& scale = phase == InstallPhase::Download ? kDownloadScale : kUnpackScale;
  // Truncated toward zero. The build computes doubles in SSE2 registers, so
  // 100 * 0.15 + 85 is exactly 100.
  return static_cast<int>(percent * scale.factor + scale.start);
}

std::optional<int> InstallObserver::OverallProgressAt(int status) {
  switch (status) {
    case Started:
      return kAtStart;
    case Downloading:
      return OverallProgress(InstallPhase::Download, 0);
    case Unpacking:
      return OverallProgress(InstallPhase::Unpack, 0);
    case CreatingShortcuts:
      return kAtShortcuts;
    case Registering:
      return kAtRegistering;
    default:
      return std::nullopt;
  }
}

void CallbackObserver::OnStatus(int status) {
  if (statusCallback) statusCallback(status);
}

void CallbackObserver::OnProgress(int overall) {
  if (progressCallback) progressCallback(overall, std::string());
}
