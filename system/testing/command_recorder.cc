// A stand-in browser: writes the command line it was started with, byte for
// byte, to "command-line.txt" beside its own executable. The file appears
// whole (written under another name, then renamed) so that a test polling for
// it never reads half of it.
#include <windows.h>

#include <cstring>
#include <string>

#include "system/scoped_handle.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char self[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return 2;
  std::string folder(self);
  folder.erase(folder.rfind('\\') + 1);
  const std::string partial = folder + "command-line.partial";
  const std::string done = folder + "command-line.txt";

  const char* commandLine = GetCommandLineA();
  {
    ScopedFileHandle file(
        CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 3;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::strlen(commandLine));
    if (!WriteFile(file.unsafe_get(), commandLine, size, &written, nullptr) || written != size) return 4;
  }
  if (!MoveFileExA(partial.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING)) return 5;
  return 0;
}
