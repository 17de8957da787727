// For the small programs the tests start: the file name of the process that
// started the calling one, so a test can tell whether a program was started
// by the process under test or, on its behalf, by the desktop shell.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "system/scoped_handle.h"

namespace test_programs {

// The bare file name (for example "explorer.exe") of the parent of the
// calling process; empty when the process list does not show it.
inline std::string ParentProcessName() {
  ScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return std::string();
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  bool found = false;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.unsafe_get(), &entry); more && !found;
       more = Process32Next(snapshot.unsafe_get(), &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      found = true;
    }
  }
  if (!found) return std::string();
  entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.unsafe_get(), &entry); more;
       more = Process32Next(snapshot.unsafe_get(), &entry)) {
    if (entry.th32ProcessID == parent) return entry.szExeFile;
  }
  return std::string();
}

}  // namespace test_programs
