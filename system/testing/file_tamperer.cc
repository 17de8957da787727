// Another program on the machine, as a standard user's program would act: it
// tries to change a file that an installer downloaded, in every way one could
// swap it for a file of one's own.
//
//   file_tamperer.exe TARGET PLANTED
//
// 1. opens TARGET for writing (sharing everything) and writes over its start;
// 2. moves its own file PLANTED over TARGET (replacing it);
// 3. renames TARGET away;
// 4. deletes TARGET.
// The exit code has bit 1, 2, 4, 8 set for each attempt that succeeded: 0
// means every attempt was refused. 64: wrong arguments.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  const std::string target = argv[1];
  const std::string planted = argv[2];
  int succeeded = 0;

  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (WriteFile(file, "tampered", 8, &written, nullptr) && written == 8) succeeded |= 1;
    CloseHandle(file);
  }
  if (MoveFileExA(planted.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) succeeded |= 2;
  if (MoveFileExA(target.c_str(), (target + ".moved").c_str(), 0)) succeeded |= 4;
  if (DeleteFileA(target.c_str())) succeeded |= 8;
  return succeeded;
}
