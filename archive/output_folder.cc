#include "archive/output_folder.h"

#include "system/folder_checks.h"

namespace SevenZip {

std::wstring JoinUnder(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count) {
  std::wstring path = root;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += parts[i];
  }
  // A path as long as MAX_PATH or longer reaches the system only in the
  // literal form (the names are checked ones: no "." or ".." among them).
  const bool full = (path.size() > 2 && path[1] == L':') || path.rfind(L"\\\\", 0) == 0;
  return path.size() >= MAX_PATH && full ? LongPath(path) : path;
}

DWORD CreateFolderChain(const std::wstring& folder) {
  DWORD attrs = GetFileAttributesW(folder.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_CREATE_FAILED;
  size_t cut = folder.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0) {
    std::wstring parent = folder.substr(0, cut);
    // "C:" or "\\server": the top of the path, which cannot be made.
    if (parent.back() != L':' && parent.find_first_not_of(L"\\/") != std::wstring::npos) {
      if (DWORD rc = CreateFolderChain(parent)) return rc;
    }
  }
  if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
    attrs = GetFileAttributesW(folder.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  }
  return ERROR_CREATE_FAILED;
}

DWORD MakeFoldersUnder(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count) {
  for (size_t i = 1; i <= count && i <= parts.size(); ++i) {
    std::wstring path = JoinUnder(root, parts, i);
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return ERROR_CREATE_FAILED;
      }
      attrs = GetFileAttributesW(path.c_str());
      if (attrs == INVALID_FILE_ATTRIBUTES) return ERROR_CREATE_FAILED;
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_BAD_PATHNAME;
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_CREATE_FAILED;
  }
  return 0;
}

bool NoLinkUnder(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count) {
  for (size_t i = 1; i <= count && i <= parts.size(); ++i) {
    DWORD attrs = GetFileAttributesW(JoinUnder(root, parts, i).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  }
  return true;
}

DWORD ClearPlaceForFile(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_ALREADY_EXISTS;
  // A read-only file (one an earlier installation unpacked, say) is replaced
  // like any other. A link keeps its attributes: setting them would change
  // the file it leads to.
  const bool readOnly = (attrs & FILE_ATTRIBUTE_READONLY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT);
  if (readOnly) SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
  if (!DeleteFileW(path.c_str())) {
    DWORD error = GetLastError();
    if (readOnly) SetFileAttributesW(path.c_str(), attrs);  // it stays as it was
    return error;
  }
  return 0;
}

}  // namespace SevenZip
