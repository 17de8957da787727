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

namespace {

unsigned g_skippedMs = 0;

void SkipWait(unsigned ms) { g_skippedMs += ms; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: download_bench.exe URL OUTPUT_FILE\n");
    return 2;
  }
  long reports = 0;
  Install::Instance().progressCallback = [&reports](int, const std::string&) { ++reports; };
  Install::Instance().statusCallback = [](int) {};
  SetSleepHookForTesting(SkipWait);

  std::string errorText;
  Stopwatch clock;
  int rc = DownloadToFile(argv[1], argv[2], errorText);
  double seconds = clock.Seconds();
  if (rc != 0) {
    std::fprintf(stderr, "download_bench: %s\n", errorText.c_str());
    return 1;
  }
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(argv[2], GetFileExInfoStandard, &data);
  unsigned long long bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  std::printf("seconds=%.6f bytes=%llu skipped_wait_ms=%u progress_reports=%ld\n", seconds, bytes, g_skippedMs,
              reports);
  return 0;
}
