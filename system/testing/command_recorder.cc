// A stand-in browser: writes the command line it was started with, byte for
// byte, to "command-line.txt" beside its own executable, after the file name
// of the process that started it to "parent.txt". Each file appears whole
// (written under another name, then renamed) so that a test polling for it
// never reads half of it.
#include <windows.h>

#include <string>

#include "system/scoped_handle.h"
#include "system/testing/parent_process.h"

namespace {

// Writes text to folder + name by way of folder + "partial.tmp"; false on failure.
bool WriteWhole(const std::string& folder, const char* name, const std::string& text) {
  const std::string partial = folder + "partial.tmp";
  {
    ScopedFileHandle file(
        CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(text.size());
    if (!WriteFile(file.unsafe_get(), text.data(), size, &written, nullptr) || written != size) return false;
  }
  return MoveFileExA(partial.c_str(), (folder + name).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char self[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return 2;
  std::string folder(self);
  folder.erase(folder.rfind('\\') + 1);
  if (!WriteWhole(folder, "parent.txt", test_programs::ParentProcessName())) return 3;
  if (!WriteWhole(folder, "command-line.txt", GetCommandLineA())) return 4;
  return 0;
}
