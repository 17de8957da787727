// Unpacks one archive with the installer's extraction (the archive kit and the
// install job's listener, as Install::Run uses them) and prints how long it
// took, for the benchmark's unpack figure:
//   unpack_bench.exe ARCHIVE OUTPUT_FOLDER
// Prints "seconds=S survey_seconds=H bytes=B progress_reports=N" (H: the
// kit's first pass, over the headers, within S) and exits 0, or prints the
// kit's error and exits 1. The output folder must not exist yet.
#include <windows.h>

#include <cstdio>
#include <string>

#include "archive/seven_zip_extractor.h"
#include "bench/bench_clock.h"
#include "engine/extraction_listener.h"
#include "engine/install.h"

namespace {

// The install job's listener, which also notes when the kit's first pass
// over the headers ended (the kit announces the total right after it).
class TimedListener : public SProgressCallback {
 public:
  TimedListener(const Stopwatch& clock, ProgressSink unpackProgress)
      : SProgressCallback(unpackProgress), clock_(clock) {}
  void OnArchiveTotal(const std::wstring& archivePath, uint64_t total) override {
    surveySeconds = clock_.Seconds();
    SProgressCallback::OnArchiveTotal(archivePath, total);
  }
  double surveySeconds = 0;

 private:
  const Stopwatch& clock_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unpack_bench.exe ARCHIVE OUTPUT_FOLDER\n");
    return 2;
  }
  if (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "unpack_bench: the output folder exists already\n");
    return 2;
  }
  // The wizard's progress bar is not there: the reports go through a job
  // (never run) to its observer, which only counts them.
  long reports = 0;
  CallbackObserver observer;
  observer.progressCallback = [&reports](int, const std::string&) { ++reports; };
  Install job(ContextForBaseFolder(std::string()), observer);

  SevenZip::SevenZipExtractor extractor;
  extractor.SetArchivePath(argv[1]);
  Stopwatch clock;
  TimedListener listener(clock, job.UnpackProgressSink());
  int rc = extractor.ExtractArchive(argv[2], &listener);
  double seconds = clock.Seconds();
  if (rc != 0) {
    std::fprintf(stderr, "unpack_bench: extraction failed with %d: %ls\n", rc, extractor.ErrorMessage().c_str());
    return 1;
  }
  std::printf("seconds=%.6f survey_seconds=%.6f bytes=%llu progress_reports=%ld\n", seconds,
              listener.surveySeconds, static_cast<unsigned long long>(listener.totalBytes), reports);
  return 0;
}
