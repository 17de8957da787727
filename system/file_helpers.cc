#include "system/file_helpers.h"

#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "system/desktop_shell.h"
#include "system/scoped_handle.h"

bool FileExists(const std::string& path) { return _access(path.c_str(), 0) == 0; }

uint32_t FileSizeOf(const std::string& path) {
  struct _stat32 status;
  if (_stat32(path.c_str(), &status) != 0) return 0;
  return static_cast<uint32_t>(status.st_size);
}

std::string RandomString(int length) {
  // 63 letters: the digit 0 stands both before 1 and after 9.
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890";
  static_assert(sizeof(kAlphabet) - 1 == 63);
  srand(static_cast<unsigned>(time(nullptr)));
  std::string text;
  for (int i = 0; i < length; ++i) text += kAlphabet[rand() % 63];
  return text;
}

bool WriteFileBytes(const std::string& path, const void* bytes, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  fwrite(bytes, 1, size, file);
  fclose(file);
  return true;
}

bool StartProgram(const std::string& executable, const std::string& workingFolder) {
  // The path is named as the application, so Windows never searches for a
  // program in its leading words; the command line carries it quoted.
  char commandLine[1024] = {};
  std::string quoted = "\"" + executable + "\"";
  if (quoted.size() >= sizeof(commandLine)) return false;
  quoted.copy(commandLine, quoted.size());

  // The product runs as the user who installs it, not with the installer's
  // rights: the desktop shell starts it where there is one.
  if (std::optional<HRESULT> opened =
          OpenThroughDesktopShell(executable, std::string(), workingFolder, SW_SHOWNORMAL)) {
    return *opened == S_OK;
  }

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  GetStartupInfoA(&startup);
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(executable.c_str(), commandLine, nullptr, nullptr, TRUE, 0, nullptr,
                      workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &process)) {
    return false;
  }
  ScopedKernelHandle thread(process.hThread);
  ScopedKernelHandle owner(process.hProcess);
  return true;
}
