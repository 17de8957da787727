/*
 * Tests the path checks: which path texts IsFullPath takes as full, and whether IsReparsePoint
 * tells a link to a folder from the plain folder it leads to, a file and a missing entry. The link
 * is made with host tools in a scratch folder and removed at the end.
 */
#include "system/folder_checks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "system/text_conversion.h"
#include "tests/support/host_tools.h"
#include "tests/support/scratch.h"

namespace {

TEST(FolderChecks, OnlyDriveAndUncPathsAreFull) {
  struct Case {
    const char* path;
    bool full;
  };
  // "\\server\" is not full because the share name after the separator is empty, and "1:\apps" is
  // not full because only A-Z and a-z count as drive letters.
  const Case cases[] = {
      {"C:\\Program Files (x86)", true}, {"D:\\", true}, {"c:/apps", true}, {"\\\\server\\share", true},
      {"\\\\server\\share\\apps", true}, {"", false},    {".", false},      {"apps", false},
      {"C:apps", false},                 {"C:", false},  {"\\apps", false}, {"\\\\server", false},
      {"\\\\server\\", false},           {"\\\\.\\C:\\apps", false},        {"\\\\?\\C:\\apps", false},
      {"1:\\apps", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFullPath(c.path), c.full) << c.path;
}

TEST(FolderChecks, ALinkToAFolderIsAReparsePoint) {
  const std::string dir = scratch::Dir("folder-checks");
  scratch::WriteFile(dir + "\\file.txt", "x");
  ASSERT_TRUE(CreateDirectoryA((dir + "\\plain").c_str(), nullptr));
  // Wine shows a host link to a folder the way Windows shows a junction.
  ASSERT_TRUE(host::MakeSymlink(host::PathOf(dir + "\\plain"), dir + "\\link"));
  EXPECT_TRUE(IsReparsePoint(AnsiToWide(dir + "\\link")));
  EXPECT_FALSE(IsReparsePoint(AnsiToWide(dir + "\\plain")));
  EXPECT_FALSE(IsReparsePoint(AnsiToWide(dir + "\\file.txt")));
  // A missing entry reads as INVALID_FILE_ATTRIBUTES, which counts as no link.
  EXPECT_FALSE(IsReparsePoint(AnsiToWide(dir + "\\missing")));
  host::RemoveTree(dir + "\\link");
}

}  // namespace
