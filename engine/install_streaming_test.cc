// The package streams from the network to disk and from the archive into the
// install folder: a package of about 100 MiB never sits in memory whole.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/testing/install_run_fixture.h"
#include "system/file_helpers.h"
#include "tests/support/scratch.h"
#include "tests/support/standins_client.h"

namespace install_test {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

size_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

double Seconds(LONGLONG from, LONGLONG to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to - from) / static_cast<double>(frequency.QuadPart);
}

TEST_F(InstallRunTest, HundredMiBPackageIsNeverHeldInMemory) {
  const unsigned packageSize = PackageSize("big.zip");
  ASSERT_GT(packageSize, 100u << 20);
  Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
  standins::SetRoute("download", kOfferedPath, Package("big.zip"));
  std::string folder = MakeInstallFolder("run-big");
  const size_t peakBefore = PeakWorkingSet();
  ASSERT_GT(peakBefore, 0u);

  RunSeen seen = Run(folder);
  const size_t peak = PeakWorkingSet();

  ASSERT_TRUE(seen.result);
  std::vector<std::string> files = scratch::ListTree(folder);
  EXPECT_EQ(files.size(), 32u);  // Marrowtide.exe, data\ and its 30 parts
  EXPECT_EQ(FileSizeOf(folder + "\\data\\part29.bin"), 5u << 20);
  // Far below the package's size: neither the download nor the unpacking
  // keeps the package, or a large part of it, in memory.
  EXPECT_LT(peak, static_cast<size_t>(60 * kMiB));

  // When statuses 2, 3 and 4 arrived: download and unpacking times, for the
  // record only.
  std::vector<LONGLONG> at;
  for (const StatusSeen& s : seen.statuses) at.push_back(s.ticks);
  std::printf("package %.1f MiB: peak working set %.1f MiB (%.1f MiB before the run); "
              "download %.2f s, unpacking %.2f s\n",
              packageSize / kMiB, peak / kMiB, peakBefore / kMiB, Seconds(at[1], at[2]), Seconds(at[2], at[3]));
  RecordProperty("peak_working_set_bytes", std::to_string(peak));
  scratch::RemoveTree(folder.substr(0, folder.rfind('\\')));
}

}  // namespace
}  // namespace install_test
