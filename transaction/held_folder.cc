#include "transaction/held_folder.h"

#include <vector>

namespace {

bool IsLinkByHandle(HANDLE entry) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::wstring WithoutTrailingSlash(std::wstring path) {
  // "C:\" keeps its backslash: it names the root, "C:" the current folder.
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// The long, full form of an existing path, letters as typed.
std::wstring Expanded(const std::wstring& path) {
  std::wstring literal = LongPath(path);
  DWORD need = GetLongPathNameW(literal.c_str(), nullptr, 0);
  if (need == 0) return literal;
  std::vector<wchar_t> buffer(need + 1);
  DWORD got = GetLongPathNameW(literal.c_str(), buffer.data(), need + 1);
  if (got == 0 || got > need) return literal;
  return std::wstring(buffer.data(), got);
}

}  // namespace

std::wstring LongPath(const std::wstring& path) {
  std::wstring p = path;
  for (wchar_t& c : p) {
    if (c == L'/') c = L'\\';
  }
  if (p.rfind(L"\\\\?\\", 0) == 0) return p;
  if (p.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + p.substr(2);
  return L"\\\\?\\" + p;
}

HANDLE OpenEntryNoFollow(const std::wstring& path, DWORD access) {
  return CreateFileW(LongPath(path).c_str(), access | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool LeadsStraightTo(HANDLE entry, const std::wstring& path) {
  // Windows opens a link itself here (FILE_FLAG_OPEN_REPARSE_POINT) and says
  // so in its attributes; Wine follows a host link even then, and the final
  // path shows where it led. Both ways, a link anywhere on the way makes the
  // final path differ from the one asked for.
  if (IsLinkByHandle(entry)) return false;
  wchar_t small[MAX_PATH + 16];
  std::vector<wchar_t> large;
  wchar_t* buffer = small;
  DWORD size = sizeof small / sizeof small[0];
  DWORD got = GetFinalPathNameByHandleW(entry, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (got >= size) {
    large.resize(got + 1);
    buffer = large.data();
    size = got + 1;
    got = GetFinalPathNameByHandleW(entry, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (got == 0 || got >= size) return false;
  const std::wstring final = WithoutTrailingSlash(std::wstring(buffer, got));
  const std::wstring asked = WithoutTrailingSlash(Expanded(WithoutTrailingSlash(path)));
  return CompareStringOrdinal(final.c_str(), static_cast<int>(final.size()), asked.c_str(),
                              static_cast<int>(asked.size()), TRUE) == CSTR_EQUAL;
}

DWORD HeldFolder::Open(const std::wstring& path) {
  handle_.reset(OpenEntryNoFollow(path, FILE_READ_ATTRIBUTES));
  if (!handle_) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle_.unsafe_get(), &info)) {
    DWORD error = GetLastError();
    handle_.reset();
    return error;
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    handle_.reset();
    return ERROR_DIRECTORY;
  }
  // Wine reports a host link by path (not through the handle): asked too.
  const DWORD byPath = GetFileAttributesW(LongPath(path).c_str());
  if ((byPath != INVALID_FILE_ATTRIBUTES && (byPath & FILE_ATTRIBUTE_REPARSE_POINT)) ||
      !LeadsStraightTo(handle_.unsafe_get(), path)) {
    handle_.reset();
    return ERROR_BAD_PATHNAME;
  }
  path_ = WithoutTrailingSlash(path);
  return 0;
}

bool HeldFolder::StillInPlace() const {
  if (!handle_) return false;
  // The held folder itself must still be reached straight by its name (a
  // link put in its place, or above it, changes its final path)...
  if (!LeadsStraightTo(handle_.unsafe_get(), path_)) return false;
  // ...and the name must still lead straight to a folder, no link.
  ScopedFileHandle again(OpenEntryNoFollow(path_, FILE_READ_ATTRIBUTES));
  if (!again) return false;
  const DWORD byPath = GetFileAttributesW(LongPath(path_).c_str());
  if (byPath == INVALID_FILE_ATTRIBUTES || (byPath & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return LeadsStraightTo(again.unsafe_get(), path_);
}
