// A temporary file that no other program can change or swap while it is in
// use: an installer running as administrator downloads its package into one
// and unpacks it from there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "system/scoped_handle.h"

// The file is created with CREATE_NEW (never an existing file, never through
// a link planted in its place) in a fresh folder of its own whose protected
// access list lets in only SYSTEM and the administrators, under names drawn
// from the system's cryptographic generator. It stays open from creation to
// Delete, shared for reading only: nobody else can write, truncate, delete or
// rename it meanwhile. Non-copyable; the destructor deletes file and folder.
class ProtectedTempFile {
 public:
  // Letters in the random folder and file names.
  static constexpr int kNameLength = 12;
  // The access list of the folder: protected from inheritance, full control
  // for SYSTEM and the built-in administrators, inherited by what it holds.
  static constexpr wchar_t kFolderAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

  ProtectedTempFile() = default;
  ~ProtectedTempFile();
  ProtectedTempFile(const ProtectedTempFile&) = delete;
  ProtectedTempFile& operator=(const ProtectedTempFile&) = delete;

  // Makes parent\<12 letters>\<12 letters><extension> (parent empty: the
  // current folder). 0, or the Windows error code of the step that failed,
  // with nothing left behind.
  DWORD Create(const std::wstring& parent, const std::wstring& extension);

  // The open file (read and write access), still owned by this object;
  // INVALID_HANDLE_VALUE before Create and after Delete.
  HANDLE unsafe_handle() const { return file_.unsafe_get(); }
  bool is_open() const { return file_.valid(); }
  const std::wstring& path() const { return path_; }
  const std::wstring& folder() const { return folder_; }

  // Current size in bytes; 0 when closed or unknown.
  uint64_t Size() const;
  // Truncates the file to no bytes and moves its pointer to the start. 0, or
  // the Windows error code (ERROR_INVALID_HANDLE when the file is not open).
  DWORD Empty();
  // Closes the file and removes it and its folder. Safe to call again.
  void Delete();

 private:
  ScopedFileHandle file_;
  std::wstring path_;
  std::wstring folder_;
};
