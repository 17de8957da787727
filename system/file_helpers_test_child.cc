// Started by the StartProgram test: writes "<own path>.parent" holding the
// file name of the process that started it, then "<own path>.started" holding
// its working folder and command line, waits until "<own path>.release"
// appears (at most 30 s), then writes "<own path>.finished".
#include <windows.h>

#include <string>

#include "system/testing/parent_process.h"

namespace {

// Written under another name and then renamed, so that the test, which
// waits for the file to appear, never reads it half-written.
void Write(const std::string& path, const std::string& text) {
  std::string partial = path + ".partial";
  HANDLE h = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(h);
  MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  std::string me = self;
  Write(me + ".parent", test_programs::ParentProcessName());
  Write(me + ".started", std::string(cwd) + "\n" + GetCommandLineA());
  for (int i = 0; i < 1500 && GetFileAttributesA((me + ".release").c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(20);
  }
  Write(me + ".finished", "");
  return 0;
}
