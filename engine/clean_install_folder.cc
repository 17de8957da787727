#include "engine/clean_install_folder.h"

#include <windows.h>

#include <cstring>

#include "engine/product_profile.h"
#include "system/scoped_handle.h"

namespace {

// Entries that are never touched, whatever the mode.
constexpr DWORD kExemptAttributes = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ENCRYPTED;

// Whether the last character of text is a backslash, reading double-byte
// characters of the ANSI code page whole (their second byte may be 0x5C).
bool EndsWithBackslash(const std::string& text) {
  bool last = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size()) {
      ++i;
      last = false;
    } else {
      last = text[i] == '\\';
    }
  }
  return last;
}

bool IsProtectedName(const char* name) {
  for (const char* protectedName : profile::kProtectedNames) {
    if (std::strcmp(name, protectedName) == 0) return true;
  }
  return false;
}

}  // namespace

int CleanInstallFolder(const std::string& folder, bool removeProtected) {
  if (folder.empty()) return 1;
  std::string base = EndsWithBackslash(folder) ? folder : folder + "\\";

  WIN32_FIND_DATAA entry;
  ScopedFindHandle find(FindFirstFileA((base + "*.*").c_str(), &entry));
  if (!find) return 1;
  do {
    if (entry.dwFileAttributes & kExemptAttributes) continue;
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    if (!removeProtected && IsProtectedName(entry.cFileName)) continue;
    // A junction or symbolic link may lead anywhere, also out of the install
    // folder: it is neither entered nor deleted.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CleanInstallFolder(base + entry.cFileName + "\\", removeProtected);
    } else {
      DeleteFileA((base + entry.cFileName).c_str());
    }
  } while (FindNextFileA(find.unsafe_get(), &entry));
  return 1;
}
