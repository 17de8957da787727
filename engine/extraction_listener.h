// The install job's listener of the package extraction: turns the archive
// kit's byte counts into the unpack phase's percent, which it hands to the
// sink its owner gives (the job's ReportUnpackProgress).
#pragma once

#include <cstdint>
#include <string>

#include "archive/progress_callback.h"
#include "system/progress_sink.h"

class SProgressCallback : public SevenZip::ProgressCallback {
 public:
  // Below this unpacked total no unpack progress is reported at all.
  static constexpr uint64_t kProgressThreshold = 5242880;  // 5 MiB

  // unpackProgress receives the unpack percents.
  explicit SProgressCallback(ProgressSink unpackProgress) : unpackProgress_(unpackProgress) {}

  // Keeps the sum of the unpacked sizes.
  void OnArchiveTotal(const std::wstring& archivePath, uint64_t total) override;
  // Hands consumed * 100 / totalBytes to the sink, unless consumed is 0 or
  // the total is below kProgressThreshold. consumed counts packed bytes, so a
  // compressed package ends near its ratio.
  void OnArchiveProgress(uint64_t consumed, uint64_t written) override;
  // Nothing to do: the job checks the files itself afterwards.
  void OnEntryWritten(const std::wstring& outputPath, uint64_t size) override;

  uint64_t totalBytes = 0;  // announced by the kit; 0 until then

 private:
  ProgressSink unpackProgress_;
};
