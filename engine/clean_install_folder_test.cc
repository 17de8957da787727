#include "engine/clean_install_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "system/scoped_handle.h"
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
        {"readonly.txt", FILE_ATTRIBUTE_READONLY},
        {"hidden\\readonly.dll", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}},
       {"hidden\\", "sysfolder\\", "sysfolder\\inner.txt", "system.dat"}},
      // A read-only protected file stays, and keeps its attribute.
      {"read-only protected names kept",
       false,
       {{"set.ini", FILE_ATTRIBUTE_READONLY}, {"plugins\\"}, {"plugins\\hw.db", FILE_ATTRIBUTE_READONLY},
        {"plugins\\old.dll", FILE_ATTRIBUTE_READONLY}},
       {"plugins\\", "plugins\\hw.db", "set.ini"}},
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
    for (const Item& item : c.before) {
      // Whatever stays keeps the read-only attribute it had.
      DWORD attributes = GetFileAttributesA((root + "\\" + item.path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (item.attributes & FILE_ATTRIBUTE_READONLY)) {
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << item.path;
      }
    }
    scratch::RemoveTree(root);
  }
}

// A file the clearing cannot delete (held open without delete sharing) stays,
// and keeps the read-only attribute the clearing took off to try.
TEST(CleanInstallFolder, AFileThatCannotBeDeletedStaysAsItWas) {
  std::string root = scratch::Dir("clean_held");
  const std::string held = root + "\\held.dll";
  ASSERT_TRUE(scratch::WriteFile(held, "held"));
  ASSERT_TRUE(SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  scratch::WriteFile(root + "\\free.dll", "x");

  EXPECT_EQ(CleanInstallFolder(root, false), 1);
  CloseHandle(open);
  EXPECT_EQ(scratch::ListTree(root), std::vector<std::string>{"held.dll"});
  EXPECT_EQ(scratch::ReadFile(held), "held");
  EXPECT_TRUE(GetFileAttributesA(held.c_str()) & FILE_ATTRIBUTE_READONLY);
  scratch::RemoveTree(root);
}

// Names whose characters the ANSI code page maps best-fit onto '.' and '\'
// (U+FF0E FULLWIDTH FULL STOP, U+FF3C FULLWIDTH REVERSE SOLIDUS): read as
// narrow text they would be "..\..\..\outside" and "..\..\outside\victim",
// leading out of the install folder. The install folder lies three levels
// down in the scratch folder, so even a faulty clearing stays inside it.
TEST(CleanInstallFolder, BestFitNamesNeverLeadOutOfTheFolder) {
  const std::wstring dots = L"\uFF0E\uFF0E\uFF3C";  // "..\" when best-fit mapped
  const std::string scratchRoot = scratch::Dir("clean_bestfit");
  const std::wstring root(scratchRoot.begin(), scratchRoot.end());
  const std::wstring install = root + L"\\a\\b\\install";
  for (const std::wstring& folder : {root + L"\\a", root + L"\\a\\b", install, root + L"\\outside",
                                     root + L"\\a\\outside"}) {
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  // Where the mapped names lead: install\..\..\..\outside = root\outside, and
  // install\..\..\outside\victim = root\a\outside\victim.
  const std::wstring victims[] = {root + L"\\outside\\victim.txt", root + L"\\outside\\set.ini.bak",
                                  root + L"\\a\\outside\\victim"};
  for (const std::wstring& victim : victims) {
    ScopedFileHandle file(CreateFileW(victim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file.valid());
  }
  // In the install folder: the best-fit folder with a file in it, and the
  // best-fit file.
  const std::wstring bestFitFolder = install + L"\\" + dots + dots + dots + L"outside";
  const std::wstring bestFitFile = install + L"\\" + dots + dots + L"outside\uFF3Cvictim";
  ASSERT_TRUE(CreateDirectoryW(bestFitFolder.c_str(), nullptr));
  for (const std::wstring& path : {bestFitFolder + L"\\inner.txt", bestFitFile, install + L"\\old.dll"}) {
    ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file.valid());
  }

  EXPECT_EQ(CleanInstallFolder(scratchRoot + "\\a\\b\\install", false), 1);

  for (const std::wstring& victim : victims) {
    EXPECT_NE(GetFileAttributesW(victim.c_str()), INVALID_FILE_ATTRIBUTES)
        << "a file outside the install folder was deleted";
  }
  // Inside, the clearing did its work on the true names.
  EXPECT_EQ(GetFileAttributesW(bestFitFile.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((bestFitFolder + L"\\inner.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((install + L"\\old.dll").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(GetFileAttributesW(bestFitFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  scratch::RemoveTree(scratchRoot);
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
