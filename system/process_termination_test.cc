#include "system/process_termination.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "system/scoped_handle.h"
#include "system/testing/test_programs.h"
#include "tests/support/scratch.h"

namespace {

using test_programs::RunningProgram;

constexpr DWORD kTerminatedExitCode = 0xFFFFFFFF;

struct Program {
  const char* fileName;
  bool terminated;
};

struct KillCase {
  const char* name;
  const char* pattern;
  std::vector<Program> programs;
};

// Starts every program of the case, each in its own folder (so that names
// differing only in case do not collide), and checks they are running.
std::vector<std::unique_ptr<RunningProgram>> StartAll(const std::string& caseName,
                                                      const std::vector<Program>& programs) {
  std::vector<std::unique_ptr<RunningProgram>> running;
  const std::string root = scratch::Dir("kill " + caseName);
  for (size_t i = 0; i < programs.size(); ++i) {
    const std::string folder = root + "\\" + std::to_string(i);
    CreateDirectoryA(folder.c_str(), nullptr);
    running.push_back(std::make_unique<RunningProgram>(folder, programs[i].fileName));
    EXPECT_TRUE(running.back()->listed()) << programs[i].fileName << " did not start";
  }
  return running;
}

// A terminated program ended with exit code -1; a survivor is still running
// when the test ends it (only the test's own exit code can show then).
void ExpectOutcome(RunningProgram& program, bool terminated) {
  if (terminated) {
    EXPECT_EQ(program.WaitForExit(), kTerminatedExitCode) << program.fileName() << " was not terminated";
  } else {
    EXPECT_EQ(program.Finish(), RunningProgram::kFinishedByTest) << program.fileName() << " was terminated";
  }
}

// Cases show by name in test lists and failures.
void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class KillProcessByNameTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillProcessByNameTest, TerminatesEveryMatchAndNothingElse) {
  const KillCase& c = GetParam();
  auto running = StartAll(c.name, c.programs);
  if (HasFailure()) return;

  EXPECT_TRUE(KillProcessByName(c.pattern));

  for (size_t i = 0; i < running.size(); ++i) ExpectOutcome(*running[i], c.programs[i].terminated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KillProcessByNameTest,
    ::testing::Values(
        KillCase{"ProductInAnyCase",
                 "Marrowtide.exe",
                 {{"Marrowtide.exe", true},
                  {"MARROWTIDE.EXE", true},
                  {"marrowtide.exe", true},
                  {"Marrowtide2.exe", false},
                  {"adb.exe", false}}},
        KillCase{"SubstringAndTwoInstances",
                 "adb.exe",
                 {{"adb.exe", true},
                  {"adb.exe", true},
                  {"xadb.exe", true},
                  {"XADB.exe", true},
                  {"ad.exe", false},
                  {"hostbridge.exe", false}}},
        // Only the file name counts; the folders of the pattern match nothing.
        KillCase{"FullPathPattern",
                 "C:\\Program Files\\hostbridge.exe\\ADB.EXE",
                 {{"xadb.exe", true}, {"hostbridge.exe", false}}},
        KillCase{"NoMatch", "linkserver.exe", {{"hostbridge.exe", false}, {"link.exe", false}}}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

std::string OwnFileName() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = path;
  return name.substr(name.rfind('\\') + 1);
}

TEST(KillProcessByNameSelfTest, SkipsTheCallingProcessButNotItsNamesakes) {
  const std::string self = OwnFileName();
  RunningProgram namesake(scratch::Dir("kill self"), self);
  ASSERT_TRUE(namesake.listed());

  // Were the calling process terminated, this test would end here.
  EXPECT_TRUE(KillProcessByName(self));

  EXPECT_EQ(namesake.WaitForExit(), kTerminatedExitCode);
}

TEST(KillProcessByNameEmptyTest, PatternWithoutFileNameTerminatesNothing) {
  RunningProgram bystander(scratch::Dir("kill empty"), "bystander.exe");
  ASSERT_TRUE(bystander.listed());

  for (const char* pattern : {"", "C:\\Tools\\"}) {
    EXPECT_FALSE(KillProcessByName(pattern)) << "'" << pattern << "'";
  }

  EXPECT_EQ(bystander.Finish(), RunningProgram::kFinishedByTest);
}

// Whether SeDebugPrivilege is enabled in the process token.
bool DebugPrivilegeEnabled() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  ScopedKernelHandle token(raw);
  PRIVILEGE_SET set = {};
  set.PrivilegeCount = 1;
  set.Control = PRIVILEGE_SET_ALL_NECESSARY;
  if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &set.Privilege[0].Luid)) return false;
  BOOL enabled = FALSE;
  return PrivilegeCheck(token.unsafe_get(), &set, &enabled) && enabled;
}

bool SetDebugPrivilege(bool enabled) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  ScopedKernelHandle token(raw);
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
  return LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid) &&
         AdjustTokenPrivileges(token.unsafe_get(), FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}

class RefusingProcessTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { SetDebugPrivilege(false); }
};

// A process that refuses termination access to everyone stays running (the
// debug privilege does not override its access rules under Wine either), and
// the privilege is back in the state it had before the call.
TEST_P(RefusingProcessTest, StaysRunningAndDebugPrivilegeIsRestored) {
  const bool enabledBefore = GetParam();
  ASSERT_TRUE(SetDebugPrivilege(enabledBefore));
  ASSERT_EQ(DebugPrivilegeEnabled(), enabledBefore);
  const std::string root = scratch::Dir("kill refusing");
  RunningProgram refusing(root, "xadb.exe", /*refuseTermination=*/true);
  ASSERT_TRUE(refusing.listed());
  ScopedKernelHandle probe(OpenProcess(PROCESS_TERMINATE, FALSE, refusing.pid()));
  ASSERT_FALSE(probe) << "the fixture must refuse termination access";
  // The walk goes on past the refusing process: another match still ends.
  CreateDirectoryA((root + "\\later").c_str(), nullptr);
  RunningProgram later(root + "\\later", "adb.exe");
  ASSERT_TRUE(later.listed());

  EXPECT_TRUE(KillProcessByName("adb.exe"));

  EXPECT_EQ(later.WaitForExit(), kTerminatedExitCode);
  EXPECT_EQ(refusing.Finish(), RunningProgram::kFinishedByTest);
  EXPECT_EQ(DebugPrivilegeEnabled(), enabledBefore);
}

INSTANTIATE_TEST_SUITE_P(PrivilegeBefore, RefusingProcessTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Enabled" : "Disabled");
                         });

}  // namespace
