// What an installation leaves outside its install folder, read back for tests:
// the two shortcut files and the registry records, and their removal so that a
// test starts without them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace install_records {

// Where the test prefix keeps the all-users desktop and Start menu links.
inline constexpr char kDesktopLink[] = "C:\\users\\Public\\Desktop\\Marrowtide.lnk";
inline constexpr char kStartMenuLink[] = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Marrowtide.lnk";

inline constexpr char kInstallKey[] = "Software\\Marrowtide";
inline constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Marrowtide";

struct LinkContents {
  std::string target;
  std::string workingFolder;
  std::string iconFile;
  int iconIndex = -1;
  std::string description;
};

// Loads a link file through the narrow shell link interface (ASCII paths).
::testing::AssertionResult ReadLink(const std::string& linkPath, LinkContents& out);

// Checks a product link: target, working folder (the target's folder), icon 0
// of the target, and the fixed description bytes.
void ExpectLink(const std::string& linkPath, const std::string& target, const std::string& folder);

// Text of a value under HKLM in the 32-bit view, up to its terminator;
// nothing when the key or value is missing.
std::optional<std::string> RegistryText(const char* keyPath, const char* name);

// True when the key exists under HKLM in the 32-bit view.
bool KeyExists(const char* keyPath);

// Deletes both links and both keys (in both registry views); missing is fine.
void RemoveAll();

}  // namespace install_records
