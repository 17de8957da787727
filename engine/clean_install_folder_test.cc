#include "engine/clean_install_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/host_tools.h"
#include "tests/support/scratch.h"

namespace {

// One thing in the folder before the clearing: a file, or a folder when the
// path ends with '\'.
struct Item {
  std::string path;
  DWORD attributes = 0;
};

struct CleanCase {
  const char* name;
  bool removeProtected;
  std::vector<Item> before;
  std::vector<std::string> after;
};

void Make(const std::string& root, const Item& item) {
  std::string path = root + "\\" + item.path;
  if (path.back() == '\\') {
    path.pop_back();
    CreateDirectoryA(path.c_str(), nullptr);
  } else {
    scratch::WriteFile(path, "x");
  }
  if (item.attributes) SetFileAttributesA(path.c_str(), item.attributes);
}

TEST(CleanInstallFolder, DeletesFilesButTheProtectedAndExemptOnes) {
  const CleanCase cases[] = {
      {"previous installation",
       false,
       {{"Marrowtide.exe"}, {"set.ini"}, {".license"}, {"hw.db"}, {"log.txt"}, {".lifile"}, {"plugins\\"},
        {"plugins\\a.dll"}, {"plugins\\set.ini"}},
       {".license", "hw.db", "plugins\\", "plugins\\set.ini", "set.ini"}},
      {"names compared whole and with case",
       false,
       {{"x\\"}, {"x\\SET.INI"}, {"y\\"}, {"y\\Set.ini"}, {"old.set.ini"}, {"set.ini.bak"}, {"z\\"},
        {"z\\Marrowtide.ZIP"}, {"marrowtide.zip"}},
       {"marrowtide.zip", "x\\", "y\\", "z\\"}},
      {"protected folders neither entered nor touched",
       false,
       {{"hw.db\\"}, {"hw.db\\inner.txt"}, {"marrowtide.zip\\"}, {"marrowtide.zip\\x"}},
       {"hw.db\\", "hw.db\\inner.txt", "marrowtide.zip\\", "marrowtide.zip\\x"}},
      {"protected names at every depth",
       false,
       {{"a\\"}, {"a\\b\\"}, {"a\\b\\c\\"}, {"a\\b\\c\\.license"}, {"a\\b\\c\\d.dll"}},
       {"a\\", "a\\b\\", "a\\b\\c\\", "a\\b\\c\\.license"}},
      {"attributes",
       false,
       {{"system.dat", FILE_ATTRIBUTE_SYSTEM},
        {"sysfolder\\"},
        {"sysfolder\\inner.txt"},
        {"hidden\\"},
        {"hidden\\inner.txt"},
        {"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
        {"readonly.txt", FILE_ATTRIBUTE_READONLY}},
       {"hidden\\", "readonly.txt", "sysfolder\\", "sysfolder\\inner.txt", "system.dat"}},
      {"protected names removed on request",
       true,
       {{"set.ini"}, {".license"}, {"hw.db\\"}, {"hw.db\\inner.txt"}, {"marrowtide.zip"}, {"system.dat",
                                                                                      FILE_ATTRIBUTE_SYSTEM}},
       {"hw.db\\", "system.dat"}},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = scratch::Dir("clean");
    for (const Item& item : c.before) Make(root, item);
    // Attributes set on folders after their content exists.
    SetFileAttributesA((root + "\\sysfolder").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);
    SetFileAttributesA((root + "\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_EQ(CleanInstallFolder(root, c.removeProtected), 1);
    EXPECT_EQ(scratch::ListTree(root), c.after);
    scratch::RemoveTree(root);
  }
}

TEST(CleanInstallFolder, TakesTheFolderWithOrWithoutTrailingBackslash) {
  for (const char* suffix : {"", "\\"}) {
    std::string root = scratch::Dir("clean_suffix");
    scratch::WriteFile(root + "\\a.txt", "x");
    scratch::WriteFile(root + "\\set.ini", "x");
    EXPECT_EQ(CleanInstallFolder(root + suffix, false), 1);
    EXPECT_EQ(scratch::ListTree(root), std::vector<std::string>{"set.ini"});
  }
}

TEST(CleanInstallFolder, MissingFolderDeletesNothing) {
  std::string root = scratch::Dir("clean_missing");
  scratch::WriteFile(root + "\\keep.txt", "x");
  EXPECT_EQ(CleanInstallFolder(root + "\\not-there", false), 1);
  EXPECT_FALSE(scratch::Exists(root + "\\not-there"));
  EXPECT_TRUE(scratch::Exists(root + "\\keep.txt"));
  // The empty path is not exercised here: a faulty implementation would clear
  // the root of the current drive, and the test prefix links the user's
  // folders (Desktop, Documents, ...) to the host's home folder.
}

TEST(CleanInstallFolder, NeverFollowsALinkOutOfTheFolder) {
  std::string dir = "C:\\marrowtide-tests\\clean_link";
  host::RemoveTree(dir);
  std::string root = scratch::Dir("clean_link") + "\\install";
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA((dir + "\\elsewhere").c_str(), nullptr);
  scratch::WriteFile(dir + "\\elsewhere\\precious.txt", "x");
  scratch::WriteFile(root + "\\old.dll", "x");
  // A link to the folder beside the install folder, as a junction would be.
  ASSERT_TRUE(host::MakeSymlink("../elsewhere", root + "\\link"));
  ASSERT_TRUE(GetFileAttributesA((root + "\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

  for (bool removeProtected : {false, true}) {
    EXPECT_EQ(CleanInstallFolder(root, removeProtected), 1);
    EXPECT_TRUE(scratch::Exists(dir + "\\elsewhere\\precious.txt"));
    EXPECT_TRUE(GetFileAttributesA((root + "\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_FALSE(scratch::Exists(root + "\\old.dll"));
  }
  host::RemoveTree(dir);
}

}  // namespace
