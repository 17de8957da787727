// The install job's listener of the package extraction: turns the archive
// kit's byte counts into the job's unpack progress.
#pragma once

#include <cstdint>
#include <string>

#include "archive/progress_callback.h"

class SProgressCallback : public SevenZip::ProgressCallback {
 public:
  // Below this unpacked total no unpack progress is reported at all.
  static constexpr uint64_t kProgressThreshold = 5242880;  // 5 MiB

  // Keeps the sum of the unpacked sizes.
  void OnArchiveTotal(const std::wstring& archivePath, uint64_t total) override;
  // Reports consumed * 100 / totalBytes to Install::ReportUnpackProgress,
  // unless consumed is 0 or the total is below kProgressThreshold. consumed
  // counts packed bytes, so a compressed package ends near its ratio.
  void OnArchiveProgress(uint64_t consumed, uint64_t written) override;
  // Nothing to do: the job checks the files itself afterwards.
  void OnEntryWritten(const std::wstring& outputPath, uint64_t size) override;

  uint64_t totalBytes = 0;  // announced by the kit; 0 until then
};
