/*
 * Checks that the desktop and Start menu shortcut functions leave links at the paths
 * install_records reads, and that CreateShellLink refuses bad inputs and honours any link path and
 * icon index. Each test starts and ends with install_records::RemoveAll, so a link or key from an
 * earlier test cannot make a check pass.
 */
#include "system/shortcuts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "system/testing/install_records.h"
#include "system/testing/test_programs.h"
#include "tests/support/scratch.h"

namespace {

using install_records::kDesktopLink;
using install_records::kStartMenuLink;
using install_records::LinkContents;
using install_records::ReadLink;

using install_records::ExpectLink;
// An install folder holding a real executable for the links to point at.
std::string InstalledProduct(const std::string& scratchName) {
  // The folder and link name are both "Marrowtide", so the links land at the fixed kDesktopLink
  // and kStartMenuLink paths.
  const std::string folder = scratch::Dir(scratchName) + "\\Marrowtide";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string exe = folder + "\\Marrowtide.exe";
  // The idle program is copied in so the link target is a real executable. CopyProgram overwrites,
  // so reusing a scratch name across tests is fine.
  EXPECT_TRUE(test_programs::CopyProgram(test_programs::IdleProcessPath(), exe));
  return exe;
}

class ShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override { install_records::RemoveAll(); }
  void TearDown() override { install_records::RemoveAll(); }
};

TEST_F(ShortcutsTest, DesktopAndStartMenuLinksPointAtTheProduct) {
  const std::string exe = InstalledProduct("shortcuts first");

  CreateDesktopShortcut(exe, "Marrowtide", 0);
  CreateStartMenuShortcut(exe, "Marrowtide", 0);

  // This is the same rule the code under test uses for the working folder: everything before the
  // last backslash.
  const std::string folder = exe.substr(0, exe.rfind('\\'));
  ExpectLink(kDesktopLink, exe, folder);
  ExpectLink(kStartMenuLink, exe, folder);
}

TEST_F(ShortcutsTest, SecondRunRewritesBothLinks) {
  const std::string first = InstalledProduct("shortcuts first");
  CreateDesktopShortcut(first, "Marrowtide", 0);
  CreateStartMenuShortcut(first, "Marrowtide", 0);
  // A second scratch folder gives a different target, so the checks below pass only if both links
  // were overwritten.
  const std::string second = InstalledProduct("shortcuts second");

  CreateDesktopShortcut(second, "Marrowtide", 0);
  CreateStartMenuShortcut(second, "Marrowtide", 0);

  const std::string folder = second.substr(0, second.rfind('\\'));
  ExpectLink(kDesktopLink, second, folder);
  ExpectLink(kStartMenuLink, second, folder);
}

TEST_F(ShortcutsTest, RefusedInputsWriteNoLink) {
  const std::string folder = scratch::Dir("shortcuts refused");
  const std::string exe = InstalledProduct("shortcuts refused target");
  const std::string link = folder + "\\Marrowtide.lnk";
  // A link path one character too long for a link to hold whole.
  const std::string longLink = folder + "\\" + std::string(MAX_PATH - folder.size() - 5, 'x') + ".lnk";
  // For a folder of F characters the name is 1 + (260 - F - 5) + 4 characters long. That makes 260
  // in all, one more than the 259 a link holds.
  ASSERT_EQ(longLink.size(), static_cast<size_t>(MAX_PATH));

  EXPECT_EQ(CreateShellLink("", link, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateShellLink(exe, longLink, 0), ERROR_FILENAME_EXCED_RANGE);
  // The folder is empty before the calls, since the target was installed under another scratch
  // name. An empty listing therefore shows that neither refused call wrote a file.
  EXPECT_EQ(scratch::ListTree(folder), std::vector<std::string>{});
}

TEST_F(ShortcutsTest, CreateShellLinkWritesAnyLinkPath) {
  const std::string exe = InstalledProduct("shortcuts direct target");
  const std::string link = scratch::Dir("shortcuts direct") + "\\Other name.lnk";

  // Icon 3 is used because ExpectLink only accepts 0; this test checks that the index passes
  // through unchanged.
  EXPECT_EQ(CreateShellLink(exe, link, 3), 0);

  LinkContents contents;
  ASSERT_TRUE(ReadLink(link, contents));
  EXPECT_EQ(contents.target, exe);
  EXPECT_EQ(contents.iconIndex, 3);
}

}  // namespace
