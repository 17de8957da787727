// Whole runs of the install job in the ways someone could turn an elevated
// installer against the machine, or an unlucky machine against the user: an
// install folder that is or becomes a link, another program that tries to
// swap the package, read-only files left by an earlier installation, and a
// drive that fills up. Every deletion happens in scratch folders of the test
// prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/install.h"
#include "engine/testing/install_run_fixture.h"
#include "system/testing/test_programs.h"
#include "tests/support/host_tools.h"
#include "tests/support/scratch.h"
#include "tests/support/small_drive.h"
#include "tests/support/standins_client.h"
#include "transaction/install_transaction.h"

namespace install_test {
namespace {

const std::string kExe = std::string("MZ\x90\x00 Marrowtide test executable\n", 32);

std::vector<int> Statuses(const RunSeen& seen) {
  std::vector<int> statuses;
  for (const StatusSeen& s : seen.statuses) statuses.push_back(s.status);
  return statuses;
}

// The error value of the only end report.
std::string EndReportError() {
  std::string body = standins::RequestBody("report", "/install_end", 0);
  const std::string marker = "&error=";
  const size_t at = body.find(marker);
  const size_t end = body.rfind("&lang=en");
  if (at == std::string::npos || end == std::string::npos || end < at) return "<no end report: " + body + ">";
  return body.substr(at + marker.size(), end - at - marker.size());
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Files of someone else's that a link in place of the install folder leads to.
const std::vector<std::string> kElsewhere = {"letter.txt", "photos\\", "photos\\one.jpg"};

void MakeElsewhere(const std::string& folder) {
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(scratch::WriteFile(folder + "\\letter.txt", "dear"));
  ASSERT_TRUE(CreateDirectoryA((folder + "\\photos").c_str(), nullptr));
  ASSERT_TRUE(scratch::WriteFile(folder + "\\photos\\one.jpg", "jpeg"));
}

void ExpectElsewhereUntouched(const std::string& folder) {
  EXPECT_EQ(scratch::ListTree(folder), kElsewhere);
  EXPECT_EQ(scratch::ReadFile(folder + "\\letter.txt"), "dear");
  EXPECT_EQ(scratch::ReadFile(folder + "\\photos\\one.jpg"), "jpeg");
}

// The install folder base\Marrowtide is a link (a junction on Windows; a host
// symbolic link stands in for it under Wine) to another folder: the job
// neither clears nor fills it, and fails as an unpacking failure.
TEST_F(InstallRunTest, InstallFolderThatIsALinkIsNeitherClearedNorFilled) {
  const std::string base = "C:\\marrowtide-tests\\run-link";
  host::RemoveTree(base);
  scratch::Dir("run-link");
  MakeElsewhere(base + "\\elsewhere");
  const std::string folder = base + "\\Marrowtide";
  ASSERT_TRUE(host::MakeSymlink("elsewhere", folder));
  ASSERT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
  standins::SetRoute("download", kOfferedPath, Package("good.zip"));

  RunSeen seen = Run(folder);

  EXPECT_FALSE(seen.result);
  EXPECT_EQ(Statuses(seen), (std::vector<int>{1, 2, 3, -3}));
  EXPECT_TRUE(StartsWith(EndReportError(), "unzip error 03unzip GetLastError():")) << EndReportError();
  ExpectElsewhereUntouched(base + "\\elsewhere");
  EXPECT_FALSE(scratch::Exists(seen.packagePath));
  host::RemoveTree(base);
}

// Another program swaps the install folder for a link while the package is
// staged into it: the staging is refused before anything is stopped or
// moved, nothing is written behind the link, and the old installation stays
// whole where the other program put it.
TEST_F(InstallRunTest, InstallFolderSwappedForALinkWhileStagingIsRefused) {
  const std::string base = "C:\\marrowtide-tests\\run-link-staging";
  host::RemoveTree(base);
  scratch::Dir("run-link-staging");
  MakeElsewhere(base + "\\elsewhere");
  const std::string folder = base + "\\Marrowtide";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(scratch::WriteFile(folder + "\\set.ini", "old settings"));
  ASSERT_TRUE(scratch::WriteFile(folder + "\\old.dll", "x"));
  Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
  standins::SetRoute("download", kOfferedPath, Package("good.zip"));
  bool swapped = false;
  SetTransactionStepHookForTesting([&](TransactionStep step) {
    if (step != TransactionStep::StagedEntry || swapped) return;
    swapped = MoveFileA(folder.c_str(), (base + "\\moved").c_str()) && host::MakeSymlink("elsewhere", folder);
  });

  RunSeen seen = Run(folder);
  SetTransactionStepHookForTesting(nullptr);

  ASSERT_TRUE(swapped);
  EXPECT_FALSE(seen.result);
  EXPECT_EQ(Statuses(seen), (std::vector<int>{1, 2, 3, -3}));
  ExpectElsewhereUntouched(base + "\\elsewhere");
  EXPECT_EQ(scratch::ReadFile(base + "\\moved\\set.ini"), "old settings");
  EXPECT_EQ(scratch::ReadFile(base + "\\moved\\old.dll"), "x");
  EXPECT_FALSE(scratch::Exists(seen.packagePath));
  host::RemoveTree(base);
}

// The install folder is swapped for a link after it was cleared, just before
// the unpacking: nothing is written through the link.
TEST_F(InstallRunTest, InstallFolderThatBecomesALinkBeforeUnpackingIsNotFilled) {
  const std::string base = "C:\\marrowtide-tests\\run-link-late";
  host::RemoveTree(base);
  scratch::Dir("run-link-late");
  MakeElsewhere(base + "\\elsewhere");
  const std::string folder = MakeInstallFolder("run-link-late\\inner");
  Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
  standins::SetRoute("download", kOfferedPath, Package("good.zip"));
  bool swapped = false;
  onStatus = [&](int status) {
    if (status != 3) return;
    swapped = MoveFileA(folder.c_str(), (folder + "-moved").c_str()) &&
              host::MakeSymlink("../elsewhere", folder);
  };

  RunSeen seen = Run(folder);

  ASSERT_TRUE(swapped);
  EXPECT_FALSE(seen.result);
  EXPECT_EQ(Statuses(seen), (std::vector<int>{1, 2, 3, -3}));
  EXPECT_TRUE(StartsWith(EndReportError(), "unzip error 03unzip GetLastError():")) << EndReportError();
  ExpectElsewhereUntouched(base + "\\elsewhere");
  host::RemoveTree(base);
}

// During the pause after the download, another program tries to write over
// the package, to move a package of its own over it, to rename it away and to
// delete it: every attempt fails, and the genuine package is installed.
TEST_F(InstallRunTest, PackageCannotBeChangedOrSwappedAfterTheDownload) {
  const std::string scratchFolder = scratch::Dir("run-tamper");
  const std::string folder = MakeInstallFolder("run-tamper\\base");
  // The planted package would install x\y\z\deep.txt.
  const std::string planted = scratchFolder + "\\planted.zip";
  ASSERT_TRUE(CopyFileA(scratch::FromHost(HostPackage("nested.zip")).c_str(), planted.c_str(), FALSE));
  Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
  standins::SetRoute("download", kOfferedPath, Package("good.zip"));
  std::vector<std::optional<DWORD>> attempts;
  std::string attackedPath;
  onPause = [&](int status, unsigned) {
    if (status != 2 || !attempts.empty()) return;  // the pause after the download
    attackedPath = runningJob()->packagePath();
    attempts.push_back(test_programs::RunToEnd(test_programs::FileTampererPath(),
                                               "\"" + attackedPath + "\" \"" + planted + "\""));
  };

  RunSeen seen = Run(folder);

  ASSERT_EQ(attempts.size(), 1u);
  ASSERT_TRUE(attempts[0].has_value()) << "the other program did not run";
  EXPECT_EQ(*attempts[0], 0u) << "attempts that succeeded (1 write, 2 replace, 4 rename, 8 delete): " << *attempts[0];
  EXPECT_EQ(attackedPath, seen.packagePath);
  EXPECT_TRUE(seen.result);
  EXPECT_EQ(Statuses(seen), (std::vector<int>{1, 2, 3, 4, 5, 10}));
  EXPECT_EQ(scratch::ListTree(folder), (std::vector<std::string>{"Marrowtide.exe", "a\\", "a\\b\\", "a\\b\\c.dll",
                                                                 "set.ini", "unins000.exe"}));
  EXPECT_EQ(scratch::ReadFile(folder + "\\Marrowtide.exe"), kExe);
  EXPECT_TRUE(scratch::Exists(planted)) << "the planted file was moved somewhere";
  EXPECT_FALSE(scratch::Exists(seen.packagePath + ".moved"));
  scratch::RemoveTree(scratchFolder);
}

// A package that ships read-only files, one of them with a protected name:
// the second installation clears and replaces them like any other file.
TEST_F(InstallRunTest, ReadOnlyFilesDoNotBreakTheNextInstallation) {
  const std::string folder = MakeInstallFolder("run-readonly");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("installation " + std::to_string(round));
    standins::Reset();
    Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
    standins::SetRoute("download", kOfferedPath, Package("readonly.zip"));
    if (round == 2) {
      ASSERT_TRUE(scratch::WriteFile(folder + "\\old.log", "from the first round"));
    }

    RunSeen seen = Run(folder);

    EXPECT_TRUE(seen.result);
    EXPECT_EQ(Statuses(seen), (std::vector<int>{1, 2, 3, 4, 5, 10}));
    EXPECT_EQ(scratch::ListTree(folder),
              (std::vector<std::string>{"Marrowtide.exe", "data\\", "data\\readonly.dat", "set.ini"}));
    EXPECT_EQ(scratch::ReadFile(folder + "\\set.ini"), "[package]\nread only\n");
    for (const char* name : {"\\set.ini", "\\data\\readonly.dat"}) {
      EXPECT_TRUE(GetFileAttributesA((folder + name).c_str()) & FILE_ATTRIBUTE_READONLY) << name;
    }
  }
  scratch::RemoveTree(folder.substr(0, folder.rfind('\\')));
}

// The package is larger than the free space of the drive that holds the
// temporary folder: both transfers fail at once with a text that says so, and
// nothing is lost: the old installation and its running product stay, and
// nothing is left on the small drive.
TEST_F(InstallRunTest, PackageLargerThanTheFreeSpaceLosesNothing) {
  host::SmallDrive drive('q', 2);
  MARROWTIDE_REQUIRE_SMALL_DRIVE(drive);
  ULARGE_INTEGER freeBefore = {};
  ASSERT_TRUE(GetDiskFreeSpaceExA(drive.root().c_str(), &freeBefore, nullptr, nullptr));
  ASSERT_LT(freeBefore.QuadPart, PackageSize("stored_6m.zip"));

  const std::string folder = MakeInstallFolder("run-disk-full");
  ASSERT_TRUE(scratch::WriteFile(folder + "\\set.ini", "old settings"));
  ASSERT_TRUE(scratch::WriteFile(folder + "\\old.dll", "x"));
  test_programs::RunningProgram product(folder, "Marrowtide.exe");
  ASSERT_TRUE(product.listed());
  Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
  standins::SetRoute("download", kOfferedPath, Package("stored_6m.zip"));
  standins::SetRoute("download", kBuiltInPath, Package("stored_6m.zip"));

  // The temporary folder on the small drive, for this run only.
  struct TempOnDrive {
    explicit TempOnDrive(const std::string& root) {
      for (const char* name : {"TMP", "TEMP"}) {
        char value[MAX_PATH] = {};
        DWORD n = GetEnvironmentVariableA(name, value, MAX_PATH);
        saved.push_back(n > 0 && n < MAX_PATH ? std::optional<std::string>(value) : std::nullopt);
        SetEnvironmentVariableA(name, root.c_str());
      }
    }
    ~TempOnDrive() {
      const char* names[] = {"TMP", "TEMP"};
      for (size_t i = 0; i < saved.size(); ++i) {
        SetEnvironmentVariableA(names[i], saved[i] ? saved[i]->c_str() : nullptr);
      }
    }
    std::vector<std::optional<std::string>> saved;
  };
  RunSeen seen;
  {
    TempOnDrive temp(drive.root());
    seen = Run(folder);
  }

  EXPECT_FALSE(seen.result);
  EXPECT_EQ(Statuses(seen), (std::vector<int>{1, 2, -2}));
  EXPECT_EQ(EndReportError(), "Not enough free disk space for the package [file no exist]");
  EXPECT_EQ(standins::RequestCount("download", kOfferedPath), 1);
  EXPECT_EQ(standins::RequestCount("download", kBuiltInPath), 1);
  EXPECT_TRUE(StartsWith(seen.packagePath, drive.root())) << seen.packagePath;
  EXPECT_EQ(scratch::ListTree(drive.root().substr(0, 2)), std::vector<std::string>{}) << "left on the small drive";
  ULARGE_INTEGER freeAfter = {};
  ASSERT_TRUE(GetDiskFreeSpaceExA(drive.root().c_str(), &freeAfter, nullptr, nullptr));
  EXPECT_EQ(freeAfter.QuadPart, freeBefore.QuadPart);
  EXPECT_EQ(scratch::ListTree(folder), (std::vector<std::string>{"Marrowtide.exe", "old.dll", "set.ini"}));
  EXPECT_EQ(scratch::ReadFile(folder + "\\set.ini"), "old settings");
  EXPECT_EQ(product.Finish(), test_programs::RunningProgram::kFinishedByTest) << "the product was terminated";
  scratch::RemoveTree(folder.substr(0, folder.rfind('\\')));
}

// The install drive cannot hold the unpacked package beside the old
// installation: the drive fills up while the package is staged as it
// arrives, the unpacking from the whole file is refused at once for the
// total the archive's directory tells, and nothing is stopped or moved; the
// staging is gone.
TEST_F(InstallRunTest, InstallDriveTooSmallForThePackageLosesNothing) {
  host::SmallDrive drive('r', 4);
  MARROWTIDE_REQUIRE_SMALL_DRIVE(drive);
  const std::string base = drive.root() + "apps";
  const std::string folder = base + "\\Marrowtide";
  ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(scratch::WriteFile(folder + "\\set.ini", "old settings"));
  ASSERT_TRUE(scratch::WriteFile(folder + "\\old.dll", std::string(1 << 20, 'x')));
  test_programs::RunningProgram product(folder, "Marrowtide.exe");
  ASSERT_TRUE(product.listed());
  Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
  standins::SetRoute("download", kOfferedPath, Package("stored_6m.zip"));

  RunSeen seen = Run(folder);

  EXPECT_FALSE(seen.result);
  EXPECT_EQ(Statuses(seen), (std::vector<int>{1, 2, 3, -3}));
  EXPECT_TRUE(StartsWith(EndReportError(), "unzip error 03unzip GetLastError():")) << EndReportError();
  EXPECT_EQ(scratch::ListTree(folder), (std::vector<std::string>{"Marrowtide.exe", "old.dll", "set.ini"}));
  EXPECT_EQ(scratch::ReadFile(folder + "\\old.dll"), std::string(1 << 20, 'x'));
  EXPECT_EQ(product.Finish(), test_programs::RunningProgram::kFinishedByTest) << "the product was terminated";
}

}  // namespace
}  // namespace install_test
