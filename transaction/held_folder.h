// A folder that is what its path names, held open from the check to the end
// of the run. On Windows the handle (shared for reading and writing, not for
// deletion) keeps anyone from renaming, deleting or replacing the folder
// while it is held; where the system does not enforce that (Wine renames a
// held folder), StillInPlace tells whether the path still leads to it.
#pragma once

#include <windows.h>

#include <string>

#include "system/scoped_handle.h"

class HeldFolder {
 public:
  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  HeldFolder(HeldFolder&&) = default;
  HeldFolder& operator=(HeldFolder&&) = default;

  // Opens the existing folder at path (a full path, no trailing backslash
  // needed). 0; ERROR_BAD_PATHNAME when the path does not lead straight to
  // it (a junction, symbolic link or mount point on the way, or the folder
  // itself a link: the folder opened is not the one named); ERROR_DIRECTORY
  // when a file stands there; or the system's error.
  DWORD Open(const std::wstring& path);

  // True when path, opened anew, is still this very folder and leads there
  // straight.
  bool StillInPlace() const;

  bool is_open() const { return handle_.valid(); }
  const std::wstring& path() const { return path_; }

 private:
  ScopedFileHandle handle_;
  std::wstring path_;
};

// The entry at path opened for what access asks, without following a link
// at its own place (FILE_FLAG_OPEN_REPARSE_POINT); folders too. Shared for
// reading and writing only.
HANDLE OpenEntryNoFollow(const std::wstring& path, DWORD access);
