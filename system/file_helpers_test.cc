#include "system/file_helpers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "system/desktop_shell.h"
#include "system/testing/recording_shell.h"
#include "system/testing/test_programs.h"
#include "system/text_conversion.h"
#include "tests/support/scratch.h"

namespace {

TEST(FileHelpers, FileExistsAndFileSizeOf) {
  std::string dir = scratch::Dir("helpers");
  scratch::WriteFile(dir + "\\five.bin", "12345");
  scratch::WriteFile(dir + "\\empty.bin", "");
  struct Case {
    std::string path;
    bool exists;
    uint32_t size;
  };
  const Case cases[] = {
      {dir + "\\five.bin", true, 5},
      {dir + "\\empty.bin", true, 0},
      {dir, true, 0},  // a folder exists too
      {dir + "\\missing.bin", false, 0},
      {dir + "\\no-parent\\x.bin", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
    EXPECT_EQ(FileSizeOf(c.path), c.size) << c.path;
  }
}

TEST(FileHelpers, RandomStringDrawsFromLettersAndDigits) {
  EXPECT_EQ(RandomString(0), "");
  EXPECT_EQ(RandomString(-3), "");
  std::string first, second;
  // Two draws within one second agree (the generator is seeded with the second).
  for (;;) {
    time_t before = time(nullptr);
    first = RandomString(12);
    second = RandomString(12);
    if (time(nullptr) == before) break;
  }
  EXPECT_EQ(first, second);
  ASSERT_EQ(first.size(), 12u);
  for (char c : first) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << c;
}

TEST(FileHelpers, WriteFileBytes) {
  std::string dir = scratch::Dir("write");
  EXPECT_FALSE(WriteFileBytes(dir + "\\missing\\.lifile", "09", 2));
  EXPECT_FALSE(scratch::Exists(dir + "\\missing"));

  scratch::WriteFile(dir + "\\.lifile", "a much longer old content");
  EXPECT_TRUE(WriteFileBytes(dir + "\\.lifile", "09", 2));
  EXPECT_EQ(scratch::ReadFile(dir + "\\.lifile"), "09");
  EXPECT_TRUE(WriteFileBytes(dir + "\\new.bin", "\0\1", 2));
  EXPECT_EQ(scratch::ReadFile(dir + "\\new.bin"), std::string("\0\1", 2));
}

bool WaitFor(const std::string& path) {
  for (int i = 0; i < 1500 && !scratch::Exists(path); ++i) Sleep(20);
  return scratch::Exists(path);
}

// The two ways the product can start: by this process where no desktop shell
// runs, and by the desktop shell on this process's behalf.
struct StartRoute {
  const char* name;
  bool throughShell;
  const char* parent;  // the process the program finds as its parent
};

void PrintTo(const StartRoute& route, std::ostream* out) { *out << route.name; }

class StartProgramTest : public ::testing::TestWithParam<StartRoute> {};

TEST_P(StartProgramTest, StartsTheNamedExecutableAndReturns) {
  const StartRoute& route = GetParam();
  std::optional<ScopedDesktopShellForTesting> noShell;
  if (route.throughShell) {
    ASSERT_TRUE(test_programs::WaitForDesktopShell()) << "no desktop shell registered its desktop";
  } else {
    noShell.emplace(nullptr);
  }
  // A folder with a space, and a program planted where an unquoted command
  // line would be cut: "...\Program Files\app.exe" -> "...\Program.exe".
  std::string dir = scratch::Dir(std::string("start ") + route.name);
  std::string folder = dir + "\\Program Files";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string child = scratch::FromHost(FILE_HELPERS_TEST_CHILD);
  std::string app = folder + "\\app.exe";
  ASSERT_TRUE(CopyFileA(child.c_str(), app.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(child.c_str(), (dir + "\\Program.exe").c_str(), FALSE));

  EXPECT_FALSE(StartProgram(folder + "\\missing.exe", folder));

  ASSERT_TRUE(StartProgram(app, folder));
  ASSERT_TRUE(WaitFor(app + ".started"));
  // StartProgram came back while the program still runs: it waits for us.
  EXPECT_FALSE(scratch::Exists(app + ".finished"));
  EXPECT_EQ(scratch::ReadFile(app + ".started"), folder + "\n\"" + app + "\"");
  EXPECT_EQ(scratch::ReadFile(app + ".parent"), route.parent);
  scratch::WriteFile(app + ".release", "");
  EXPECT_TRUE(WaitFor(app + ".finished"));
  EXPECT_FALSE(scratch::Exists(dir + "\\Program.exe.started"));
}

INSTANTIATE_TEST_SUITE_P(Routes, StartProgramTest,
                         ::testing::Values(StartRoute{"ItsOwnProcess", false, "system_file_helpers_test.exe"},
                                           StartRoute{"TheDesktopShell", true, "explorer.exe"}),
                         [](const ::testing::TestParamInfo<StartRoute>& info) { return std::string(info.param.name); });

TEST(FileHelpers, StartProgramHandsTheProductToADesktopShell) {
  std::string dir = scratch::Dir("start shell");
  std::string app = dir + "\\app.exe";
  ASSERT_TRUE(CopyFileA(scratch::FromHost(FILE_HELPERS_TEST_CHILD).c_str(), app.c_str(), FALSE));
  for (HRESULT answer : {S_OK, S_FALSE, E_ACCESSDENIED}) {
    SCOPED_TRACE(answer == S_OK ? "the shell started it" : "the shell could not start it");
    auto shell = std::make_shared<test_programs::RecordingShell>(answer);
    ScopedDesktopShellForTesting hook(shell);

    EXPECT_EQ(StartProgram(app, dir), answer == S_OK);

    // Nothing was started here, even when the shell could not start it: a
    // process this one made would be listed from its creation on.
    EXPECT_FALSE(test_programs::AnyListed("app.exe"));
    ASSERT_EQ(shell->requests.size(), 1u);
    EXPECT_EQ(shell->requests[0].file, AnsiToWide(app));
    EXPECT_EQ(shell->requests[0].arguments, L"");
    EXPECT_EQ(shell->requests[0].folder, AnsiToWide(dir));
    EXPECT_EQ(shell->requests[0].show, SW_SHOWNORMAL);
  }
  // A path too long for the command line is started by nobody.
  auto shell = std::make_shared<test_programs::RecordingShell>();
  ScopedDesktopShellForTesting hook(shell);
  EXPECT_FALSE(StartProgram(dir + "\\" + std::string(1030, 'a') + ".exe", dir));
  EXPECT_TRUE(shell->requests.empty());
  EXPECT_FALSE(scratch::Exists(app + ".started"));
}

}  // namespace
