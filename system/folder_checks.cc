#include "system/folder_checks.h"

#include <windows.h>

#include <vector>

#include "system/scoped_handle.h"

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsFullPath(const std::string& path) {
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsSlash(path[2])) return true;
  if (path.size() < 3 || !IsSlash(path[0]) || !IsSlash(path[1])) return false;
  // \\server\share: a server name, a separator, a share name. "\\.\" and
  // "\\?\" open the device and literal namespaces instead.
  const size_t serverEnd = path.find_first_of("\\/", 2);
  if (serverEnd == std::string::npos || serverEnd == 2) return false;
  const std::string server = path.substr(2, serverEnd - 2);
  if (server == "." || server == "?") return false;
  const size_t shareEnd = path.find_first_of("\\/", serverEnd + 1);
  return (shareEnd == std::string::npos ? path.size() : shareEnd) > serverEnd + 1;
}

bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

std::wstring Literal(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

std::wstring Trimmed(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// The final path of an open entry, as the system resolved it.
std::wstring FinalPathOf(HANDLE entry) {
  std::vector<wchar_t> buffer(MAX_PATH + 16);
  DWORD got = GetFinalPathNameByHandleW(entry, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (got >= buffer.size()) {
    buffer.resize(got + 1);
    got = GetFinalPathNameByHandleW(entry, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (got == 0 || got >= buffer.size()) return std::wstring();
  return Trimmed(std::wstring(buffer.data(), got));
}

}  // namespace

bool FolderChainHasLink(const std::wstring& path) {
  std::wstring folder = Trimmed(path);
  for (;;) {
    const std::wstring literal = Literal(folder);
    const DWORD attributes = GetFileAttributesW(literal.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
      ScopedFileHandle entry(CreateFileW(literal.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!entry) return false;  // cannot be looked at: the later steps refuse it themselves
      // The long form of the name, letters as typed, against what the
      // system reached: any link on the way leads somewhere else.
      std::vector<wchar_t> expanded(32768);
      DWORD got = GetLongPathNameW(literal.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
      const std::wstring asked = Trimmed(got > 0 && got < expanded.size() ? std::wstring(expanded.data(), got) : literal);
      const std::wstring reached = FinalPathOf(entry.unsafe_get());
      return CompareStringOrdinal(asked.c_str(), static_cast<int>(asked.size()), reached.c_str(),
                                  static_cast<int>(reached.size()), TRUE) != CSTR_EQUAL;
    }
    const size_t cut = folder.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut < 3) return false;
    folder = folder.substr(0, cut);
  }
}
