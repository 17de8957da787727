// Shared set-up of the tests that run the whole install job against the
// stand-ins: what the job reported, paused and left behind.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/install.h"
#include "system/clock.h"
#include "tests/support/standins_client.h"

namespace install_test {

// The location the update service names unless a test says otherwise, and the
// built-in one the job falls back to.
inline constexpr char kOfferedPath[] = "/t/offered.zip";
inline constexpr char kBuiltInPath[] = "/products/marrowtide.zip";

// One status report and what stood at that moment.
struct StatusSeen {
  int status;
  int endReports;      // requests the reporting service had at /install_end
  bool packageExists;  // the run's temporary package file
  bool linksExist;     // both shortcut files
  bool recordsExist;   // the install key in the registry
  long long ticks;     // QueryPerformanceCounter
};

// What one run did, as its callbacks and the sleep seam saw it.
struct RunSeen {
  bool result = false;
  std::vector<StatusSeen> statuses;
  std::vector<std::pair<int, int>> progress;      // (last status before it, overall percent)
  std::vector<std::pair<int, unsigned>> pauses;   // (last status before it, milliseconds)
  std::string packagePath;
  std::string version;  // the product version the run ended with
  int LastStatus() const { return statuses.empty() ? 0 : statuses.back().status; }
};

// Host path of a test package made by archive/testdata/make_packages.py.
std::string HostPackage(const std::string& name);
// Size of that package in bytes.
unsigned PackageSize(const std::string& name);

// A download route serving that package.
standins::Route Package(const std::string& name);
// A route answering 200 with body.
standins::Route Body(const std::string& body);
// The update service answers success with this location and version.
void Offer(const std::string& location, const std::string& version);

// The system's temporary folder, with its trailing backslash.
std::string TempFolder();
// Names of the .zip files in the temporary folder, sorted.
std::vector<std::string> TempZips();

// Stand-ins reset, pauses recorded instead of slept, no shortcuts or registry
// records of an earlier installation, and none left after the test.
class InstallRunTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:  // for the helpers that run tables of cases
  // A fresh scratch base folder C:\marrowtide-tests\<name> holding the install
  // folder "Marrowtide" with the wizard's write probe ".lifile" in it.
  // Returns the install folder.
  std::string MakeInstallFolder(const std::string& name);

  // Runs a job of its own into folder, the install folder, with folder's
  // parent as the base folder (as the wizard makes them) and recording
  // callbacks.
  RunSeen Run(const std::string& folder);
  // The job of the run under way (for onStatus and onPause); null outside Run.
  const Install* runningJob() const { return job_; }

  // Called, when set, on the job's thread after each status was recorded:
  // a test acts there as another program would at that moment.
  std::function<void(int status)> onStatus;
  // Called, when set, for each pause after it was recorded, with the last
  // status before it (the pause is not slept).
  std::function<void(int status, unsigned ms)> onPause;

 private:
  // Records a pause of the run under way instead of sleeping.
  void RecordPause(unsigned ms);

  RunSeen* seen_ = nullptr;
  const Install* job_ = nullptr;
  ScopedSleepHookForTesting sleepHook_{[this](unsigned ms) { RecordPause(ms); }};
};

}  // namespace install_test
