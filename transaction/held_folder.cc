#include "transaction/held_folder.h"

#include "system/folder_checks.h"

HANDLE OpenEntryNoFollow(const std::wstring& path, DWORD access) {
  return CreateFileW(LongPath(path).c_str(), access | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

DWORD HeldFolder::Open(const std::wstring& path) {
  handle_.reset(OpenEntryNoFollow(path, FILE_READ_ATTRIBUTES));
  if (!handle_) return GetLastError();
  // The attributes only (Wine answers the whole record of
  // GetFileInformationByHandle a hundred times slower).
  FILE_ATTRIBUTE_TAG_INFO info = {};
  if (!GetFileInformationByHandleEx(handle_.unsafe_get(), FileAttributeTagInfo, &info, sizeof info)) {
    DWORD error = GetLastError();
    handle_.reset();
    return error;
  }
  if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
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
