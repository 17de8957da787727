// What an install job tells while it runs: the status codes of its phases and
// how far each phase has come; and the one scale on which the wizard's
// progress bar shows the whole run.
#pragma once

#include <functional>
#include <optional>
#include <string>

// Status codes the job reports, in one of the orders 1,2,3,4,5,10 / 1,2,-2 /
// 1,2,3,-2 / 1,2,3,-3. No other value is reported.
enum InstallStatus : int {
  Started = 1,            // after the start report
  Downloading = 2,        // the package location is settled; the download begins
  Unpacking = 3,          // the package arrived: its check, any unpacking from the whole
                          // file, the stopping of the programs and the swap follow (also
                          // reported, right before -3, for a package or install folder
                          // refused before anything was stopped or touched)
  CreatingShortcuts = 4,  // the product's files are in place
  Registering = 5,        // the registry records are being written
  Finished = 10,          // the installation succeeded
  DownloadFailed = -2,    // no byte of the package arrived (or it was gone before unpacking)
  UnpackFailed = -3,      // the package or the install folder was refused, unpacking
                          // failed, or no product executable after it
};

// The phases of a run whose own progress, 0 to 100 %, the bar shows.
enum class InstallPhase {
  Download,  // percent of the package downloaded
  Unpack,    // packed bytes of the package consumed per 100 unpacked bytes
};

// Receives a run's reports on the thread that runs the job, synchronously.
// The job calls ReportStatus and ReportProgress; what the observer is given is
// already on the bar's scale, which lives here and nowhere else.
class InstallObserver {
 public:
  virtual ~InstallObserver() = default;

  // The bar's value for percent of phase: download trunc(percent * 0.8 + 5),
  // unpack trunc(percent * 0.15 + 85), in double precision, unclamped.
  static int OverallProgress(InstallPhase phase, int percent);
  // The bar's value when status is reached: 2, 5, 85, 95, 98 for 1 to 5 (a
  // phase's start is its 0 %); none for the outcomes 10, -2 and -3.
  static std::optional<int> OverallProgressAt(int status);

  // The job reached status.
  void ReportStatus(int status) { OnStatus(status); }
  // The job's phase has come percent of its way; the observer gets the
  // overall value.
  void ReportProgress(InstallPhase phase, int percent) { OnProgress(OverallProgress(phase, percent)); }

 protected:
  virtual void OnStatus(int status) = 0;
  virtual void OnProgress(int overall) = 0;
};

// An observer made of two callables: the job's statusCallback and
// progressCallback, which its owner sets before the run. One that is not set
// is not called.
class CallbackObserver final : public InstallObserver {
 public:
  // Overall percent and a text, which is always empty.
  std::function<void(int percent, const std::string& text)> progressCallback;
  // An InstallStatus value.
  std::function<void(int status)> statusCallback;

 protected:
  void OnStatus(int status) override;
  void OnProgress(int overall) override;
};
