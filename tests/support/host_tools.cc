/*
 * Reaches the host side of the Wine prefix. PathOf asks Wine's kernel32 export for the host path
 * of a Windows path. Run starts /bin/sh through Wine and learns the exit code from a marker file.
 * MakeSymlink and RemoveTree map their Windows path with PathOf and then Run a host ln or rm.
 */
#include "tests/support/host_tools.h"

#include <windows.h>

#include <cstdlib>

namespace host {

std::string PathOf(const std::string& windowsPath) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  // Looked up at run time; when the export is absent, PathOf returns empty and every caller fails.
  auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  // Passing -1 makes n count the terminator, so wide carries its own trailing zero.
  int n = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), n);
  char* unixPath = toUnix(wide.c_str());
  if (!unixPath) return {};
  std::string out = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return out;
}

int Run(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  // Wine starts a host program detached, without a handle to wait on: the
  // shell writes the exit code into a marker file, which is polled for.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // The process id and a rising serial give each call its own marker name, even with several test
  // processes sharing the temp folder.
  static int serial = 0;
  std::string marker = std::string(temp) + "host-run-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(++serial);
  std::string hostMarker = PathOf(marker);
  if (hostMarker.empty()) return -1;
  std::string script;
  for (const std::string& arg : argv) {
    // Each argument is wrapped in single quotes inside a double-quoted command line, so a quote in
    // an argument would end that quoting; such argv is refused with -1.
    if (arg.find('\'') != std::string::npos || arg.find('"') != std::string::npos) return -1;
    script += "'" + arg + "' ";
  }
  // The code goes to a .tmp file that is then renamed, so the marker appears only once complete
  // and polling never reads a half-written number.
  script += "; echo $? > '" + hostMarker + ".tmp' && mv '" + hostMarker + ".tmp' '" + hostMarker + "'";
  std::string commandLine = "/bin/sh -c \"" + script + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA("Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  // Up to 1500 polls of 20 ms, about 30 s; if the marker never appears, the open below fails and
  // Run returns -1.
  for (int i = 0; i < 1500 && GetFileAttributesA(marker.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
  HANDLE h = CreateFileA(marker.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  char text[16] = {};
  DWORD n = 0;
  ReadFile(h, text, sizeof(text) - 1, &n, nullptr);
  CloseHandle(h);
  DeleteFileA(marker.c_str());
  return atoi(text);
}

bool MakeSymlink(const std::string& target, const std::string& windowsLink) {
  std::string link = PathOf(windowsLink);
  // -f replaces an existing link, and -n treats a link to a folder as the name to replace instead
  // of entering it.
  return !link.empty() && Run({"/bin/ln", "-sfn", target, link}) == 0;
}

bool RemoveTree(const std::string& windowsPath) {
  std::string path = PathOf(windowsPath);
  return !path.empty() && Run({"/bin/rm", "-rf", path}) == 0;
}

}  // namespace host
