// The install job: one object that carries out a whole installation of the
// product on the calling thread, from the start report to the end report, and
// tells its observer how far it has come. Its owner makes one per run (the
// wizard on its worker thread, a test on its own) with the run's context.
#pragma once

#include <string>

#include "engine/install_context.h"
#include "engine/install_observer.h"
#include "system/progress_sink.h"

class Install {
 public:
  // observer must outlive the job; it is called synchronously on the thread
  // that runs the job.
  Install(InstallContext context, InstallObserver& observer);
  virtual ~Install();
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  // Installs into the context's install folder as a transaction
  // (transaction/install_transaction.h): the package is unpacked into a work
  // folder there while it arrives and checked whole; only then are the
  // programs stopped and the old files (all but the protected ones) swapped
  // for the new, under a journal that puts them back on any failure before
  // the commit. What a stopped run left is finished or undone first. Blocks
  // until done; true on success. Every outcome has been reported to the
  // observer and in the end report before it returns. Each run starts afresh
  // from the context.
  bool Run();

  // Download percent 0..100, to the observer as the download phase's progress.
  void ReportDownloadProgress(int percent);
  // Unpack percent 0..100, to the observer as the unpack phase's progress.
  void ReportUnpackProgress(int percent);
  // The sinks the job hands the transfer and the extraction listener: they
  // lead to ReportDownloadProgress and ReportUnpackProgress of this job.
  ProgressSink DownloadProgressSink();
  ProgressSink UnpackProgressSink();
  // The sink of the swap's progress: its percents continue the unpack phase
  // from where the unpacking left the bar, never below.
  ProgressSink SwapProgressSink();

  // Full path of the run's temporary package file (in a folder of its own in
  // the temporary folder), in the ANSI code page; empty until made.
  const std::string& packagePath() const { return packagePath_; }
  // The product's version: the context's, until a successful update lookup
  // names another. What the registry records carry.
  const std::string& productVersion() const { return productVersion_; }

 private:
  const InstallContext context_;
  InstallObserver& observer_;
  std::string packagePath_;
  std::string productVersion_;
  int unpackShown_ = 0;  // the last unpack percent given to the observer this run
};
