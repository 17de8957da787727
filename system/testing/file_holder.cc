// Another program that keeps a file or a folder of an installation in use,
// as a running program or a command prompt would:
//
//   file_holder.exe file PATH EVENT   holds the file PATH open for reading,
//                                     without share-delete
//   file_holder.exe cwd PATH EVENT    makes the folder PATH its working folder
//
// It sets the named event EVENT once it holds PATH, then waits until it is
// ended. Exit codes: 2 bad arguments, 3 PATH could not be taken, 4 no event.
#include <windows.h>

#include <cstring>

#include "system/scoped_handle.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  ScopedFileHandle file;
  if (std::strcmp(argv[1], "file") == 0) {
    file.reset(CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return 3;
  } else if (std::strcmp(argv[1], "cwd") == 0) {
    if (!SetCurrentDirectoryA(argv[2])) return 3;
  } else {
    return 2;
  }
  ScopedKernelHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]));
  if (!ready || !SetEvent(ready.unsafe_get())) return 4;
  Sleep(INFINITE);
  return 0;
}
