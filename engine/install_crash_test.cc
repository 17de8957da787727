// A run stopped at any moment (the process ended with TerminateProcess, as a
// crash or a power cut ends it) never leaves a mix of two versions: the next
// start's recovery finds the old or the new installation whole, and the
// next run installs cleanly and leaves no work folder, backup or package
// folder behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "engine/testing/install_run_fixture.h"
#include "system/testing/test_programs.h"
#include "system/text_conversion.h"
#include "tests/support/scratch.h"
#include "tests/support/standins_client.h"
#include "transaction/install_transaction.h"

namespace install_test {
namespace {

using Files = std::map<std::string, std::string>;

Files Snapshot(const std::string& root) {
  Files files;
  for (const std::string& path : scratch::ListTree(root)) {
    files[path] = path.back() == '\\' ? "" : scratch::ReadFile(root + "\\" + path);
  }
  return files;
}

// The folders in the temporary folder (the runs' package folders among them).
std::vector<std::string> TempFolders() {
  std::vector<std::string> names;
  for (const std::string& path : scratch::ListTree(TempFolder())) {
    if (path.back() == '\\' && path.find('\\') == path.size() - 1) names.push_back(path);
  }
  return names;
}

struct CrashCase {
  const char* name;
  TransactionStep step;
  int count;       // stopped when the step is reached for the count-th time
  bool leavesNew;  // after the recovery: the new installation, else the old one
};

TEST_F(InstallRunTest, AStoppedRunLeavesTheOldOrTheNewInstallationWhole) {
  // good.zip over this old installation makes seven moves: three old files
  // to the backup, three files of the package and its folder a (whole).
  const std::vector<CrashCase> cases = {
      {"WhileStaging", TransactionStep::StagedEntry, 2, false},
      {"AfterStaging", TransactionStep::Staged, 1, false},
      {"AfterTheFirstMove", TransactionStep::Moved, 1, false},
      {"HalfWayThroughTheSwap", TransactionStep::Moved, 4, false},
      {"AfterTheLastMove", TransactionStep::Moved, 7, false},
      {"RightAfterTheCommit", TransactionStep::Committed, 1, true},
      {"WhileCleaningUp", TransactionStep::CleaningUp, 1, true},
  };
  const std::string child = scratch::FromHost(INSTALL_CRASH_CHILD);
  int index = 300;
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
    standins::SetRoute("download", kOfferedPath, Package("good.zip"));
    const std::string folder = MakeInstallFolder("run" + std::to_string(index++));
    ASSERT_TRUE(scratch::WriteFile(folder + "\\Marrowtide.exe", "old exe"));
    ASSERT_TRUE(scratch::WriteFile(folder + "\\set.ini", "old settings"));
    ASSERT_TRUE(scratch::WriteFile(folder + "\\old.dll", "old"));
    ASSERT_TRUE(CreateDirectoryA((folder + "\\plugins").c_str(), nullptr));
    ASSERT_TRUE(scratch::WriteFile(folder + "\\plugins\\hw.db", "plugin database"));
    scratch::RemoveTree(folder + "\\.lifile");  // the job deletes the wizard's probe first
    const Files old = Snapshot(folder);
    const std::vector<std::string> tempBefore = TempFolders();

    const auto code = test_programs::RunToEnd(
        child, "\"" + folder + "\" " + std::to_string(static_cast<int>(c.step)) + " " + std::to_string(c.count));
    ASSERT_TRUE(code.has_value());
    ASSERT_EQ(*code, 77u) << "the run was not stopped at that moment";
    ASSERT_EQ(Snapshot(folder).count("~mt\\"), 1u) << "the stopped run left its work folder";

    // What the next start does first.
    RecoverInstallFolder(AnsiToWide(folder));
    const Files recovered = Snapshot(folder);
    EXPECT_EQ(recovered.count("~mt\\"), 0u);
    EXPECT_EQ(TempFolders(), tempBefore) << "the stopped run's package folder is left behind";

    // The next run installs cleanly over whichever version is there.
    RunSeen seen = Run(folder);
    ASSERT_TRUE(seen.result);
    const Files installed = Snapshot(folder);
    EXPECT_NE(installed.at("Marrowtide.exe"), "old exe");
    EXPECT_EQ(installed.at("plugins\\hw.db"), "plugin database");
    EXPECT_EQ(installed.count("old.dll"), 0u);
    EXPECT_EQ(recovered, c.leavesNew ? installed : old);
    EXPECT_EQ(TempFolders(), tempBefore);
    scratch::RemoveTree(folder.substr(0, folder.rfind('\\')));
  }
}

}  // namespace
}  // namespace install_test
