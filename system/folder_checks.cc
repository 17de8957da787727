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

// The long form of an existing path, letters as typed; the literal form
// where it cannot be had.
std::wstring Expanded(const std::wstring& path) {
  const std::wstring literal = LongPath(path);
  const DWORD need = GetLongPathNameW(literal.c_str(), nullptr, 0);
  if (need == 0) return literal;
  std::vector<wchar_t> buffer(need + 1);
  const DWORD got = GetLongPathNameW(literal.c_str(), buffer.data(), need + 1);
  if (got == 0 || got > need) return literal;
  return std::wstring(buffer.data(), got);
}

// The final path of an open entry, as the system resolved it; empty when
// it cannot be had.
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
  return std::wstring(buffer.data(), got);
}

}  // namespace

std::wstring WithoutTrailingSlash(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::wstring LongPath(const std::wstring& path) {
  std::wstring p = path;
  for (wchar_t& c : p) {
    if (c == L'/') c = L'\\';
  }
  if (p.rfind(L"\\\\?\\", 0) == 0) return p;
  if (p.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + p.substr(2);
  return L"\\\\?\\" + p;
}

bool LeadsStraightTo(HANDLE entry, const std::wstring& path) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  const std::wstring reached = WithoutTrailingSlash(FinalPathOf(entry));
  const std::wstring asked = WithoutTrailingSlash(Expanded(WithoutTrailingSlash(path)));
  return !reached.empty() && CompareStringOrdinal(reached.c_str(), static_cast<int>(reached.size()), asked.c_str(),
                                                  static_cast<int>(asked.size()), TRUE) == CSTR_EQUAL;
}

bool FolderChainHasLink(const std::wstring& path) {
  std::wstring folder = WithoutTrailingSlash(path);
  for (;;) {
    const std::wstring literal = LongPath(folder);
    const DWORD attributes = GetFileAttributesW(literal.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
      ScopedFileHandle entry(CreateFileW(literal.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!entry) return false;  // cannot be looked at: the later steps refuse it themselves
      // Opened following any link: the deepest folder that exists is
      // reached somewhere else when a link stands on the way.
      return !LeadsStraightTo(entry.unsafe_get(), folder);
    }
    const size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut < 3) return false;
    folder = folder.substr(0, cut);
  }
}
