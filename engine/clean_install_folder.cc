#include "engine/clean_install_folder.h"

#include <windows.h>

#include <cwchar>

#include "engine/product_profile.h"
#include "system/scoped_handle.h"
#include "system/text_conversion.h"

namespace {

// Entries that are never touched, whatever the mode.
constexpr DWORD kExemptAttributes = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ENCRYPTED;

// Compared whole and with case, as wide names.
bool IsProtectedName(const wchar_t* name) {
  for (const char* protectedName : profile::kProtectedNames) {
    const char* p = protectedName;  // ASCII: each byte is its own character
    const wchar_t* n = name;
    while (*p && static_cast<wchar_t>(static_cast<unsigned char>(*p)) == *n) ++p, ++n;
    if (*p == '\0' && *n == L'\0') return true;
  }
  return false;
}

// Deletes one file, taking a read-only attribute off first; a file that
// still cannot be deleted (in use, access denied) gets its attribute back.
void DeleteOneFile(const std::wstring& path, DWORD attributes) {
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!DeleteFileW(path.c_str()) && readOnly) SetFileAttributesW(path.c_str(), attributes);
}

// base ends with a backslash. Every name read here is used again only as the
// wide name it is: read through the narrow functions, a name of look-alike
// characters (U+FF0E, U+FF3C) would come back best-fit mapped as "..\" and
// lead out of the folder.
void Clear(const std::wstring& base, bool removeProtected) {
  WIN32_FIND_DATAW entry;
  ScopedFindHandle find(FindFirstFileW((base + L"*.*").c_str(), &entry));
  if (!find) return;
  do {
    if (entry.dwFileAttributes & kExemptAttributes) continue;
    if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
    if (!removeProtected && IsProtectedName(entry.cFileName)) continue;
    // A junction or symbolic link may lead anywhere, also out of the install
    // folder: it is neither entered nor deleted.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Clear(base + entry.cFileName + L"\\", removeProtected);
    } else {
      DeleteOneFile(base + entry.cFileName, entry.dwFileAttributes);
    }
  } while (FindNextFileW(find.unsafe_get(), &entry));
}

}  // namespace

int CleanInstallFolder(const std::string& folder, bool removeProtected) {
  // The conversion reads double-byte characters whole, so a trailing byte
  // 0x5C of one is never taken for a backslash.
  std::wstring base = AnsiToWide(folder);
  if (base.empty()) return 1;
  if (base.back() != L'\\') base += L'\\';
  Clear(base, removeProtected);
  return 1;
}
