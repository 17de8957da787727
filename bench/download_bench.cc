// Downloads one URL with the installer's DownloadToFile and prints how long
// the transfer took, for the benchmark's download figure:
//   download_bench.exe URL OUTPUT_FILE
// The one-second pause that ends every DownloadToFile call is the design's,
// not the transfer's: it is handed to the sleep hook, counted and skipped.
// Prints "seconds=S bytes=B skipped_wait_ms=W progress_reports=N" and exits 0,
// or prints the failure and exits 1.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_clock.h"
#include "engine/install.h"
#include "net/http_transfer.h"
#include "system/clock.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: download_bench.exe URL OUTPUT_FILE\n");
    return 2;
  }
  // The progress goes the way it goes in a run: through a job (never run)
  // to its observer, which only counts the reports.
  long reports = 0;
  CallbackObserver observer;
  observer.progressCallback = [&reports](int, const std::string&) { ++reports; };
  Install job(ContextForBaseFolder(std::string()), observer);
  unsigned skippedMs = 0;
  ScopedSleepHookForTesting skipWait([&skippedMs](unsigned ms) { skippedMs += ms; });

  std::string errorText;
  Stopwatch clock;
  int rc = DownloadToFile(argv[1], argv[2], errorText, job.DownloadProgressSink());
  double seconds = clock.Seconds();
  if (rc != 0) {
    std::fprintf(stderr, "download_bench: %s\n", errorText.c_str());
    return 1;
  }
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(argv[2], GetFileExInfoStandard, &data);
  unsigned long long bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  std::printf("seconds=%.6f bytes=%llu skipped_wait_ms=%u progress_reports=%ld\n", seconds, bytes, skippedMs,
              reports);
  return 0;
}
