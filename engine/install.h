// The install job: one object that carries out a whole installation of the
// product on the calling thread, from the start report to the end report, and
// tells the wizard how far it has come through status codes and an overall
// progress percentage.
#pragma once

#include <functional>
#include <string>

// Status codes the job reports through statusCallback, in one of the orders
// 1,2,3,4,5,10 / 1,2,-2 / 1,2,3,-2 / 1,2,3,-3. No other value is reported.
enum InstallStatus : int {
  Started = 1,            // after the start report
  Downloading = 2,        // the package location is settled; the download begins
  Unpacking = 3,          // programs stopped, folder cleared; unpacking begins (also
                          // reported, right before -3, for a package or install folder
                          // refused before anything was stopped or cleared)
  CreatingShortcuts = 4,  // the product's files are in place
  Registering = 5,        // the registry records are being written
  Finished = 10,          // the installation succeeded
  DownloadFailed = -2,    // no byte of the package arrived (or it was gone before unpacking)
  UnpackFailed = -3,      // the package or the install folder was refused, unpacking
                          // failed, or no product executable after it
};

class Install {
 public:
  // The single job of the process, made on first use (thread-safe).
  static Install& Instance();

  virtual ~Install();
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  // Both must be set before Run or either progress entry is used. They are
  // called synchronously on the thread that runs the job.
  std::function<void(int percent, const std::string& text)> progressCallback;
  std::function<void(int status)> statusCallback;
  // Full path of the current run's temporary package file (in a folder of its
  // own in the temporary folder), in the ANSI code page; empty until made.
  std::string packagePath;

  // Installs into folder (the install base folder + "\Marrowtide", no trailing
  // backslash), whose unprotected files it deletes before unpacking the
  // package. Nothing is stopped or deleted unless the package checks out as a
  // whole archive holding the product and folder is a full path that is no
  // link. Blocks until done; true on success. Every outcome has been
  // reported through statusCallback and in the end report before it returns.
  bool Run(const std::string& folder);

  // Download percent 0..100 -> overall trunc(percent * 0.8 + 5.0), unclamped.
  void ReportDownloadProgress(int percent);
  // Unpack percent 0..100 -> overall trunc(percent * 0.15 + 85.0), unclamped.
  void ReportUnpackProgress(int percent);

 private:
  Install() = default;
};
