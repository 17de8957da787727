// Starts a program, follows its working set while it runs, and ends it on
// request, for the benchmark's memory figure:
//   peak_working_set.exe REPORT_FILE PROGRAM [ARGUMENTS...]
// Every 50 ms it reads the child's counters (GetProcessMemoryInfo). When a
// file REPORT_FILE.stop appears, it reads them a last time and ends the child
// (the one process it started, by its handle); when the child ends by itself,
// the last reading before its end stands. It then writes REPORT_FILE (by
// rename, so a reader never sees it half-written):
//   peak_working_set=BYTES working_set=BYTES samples=N pid=PID exit_code=C
// A process that has ended has no counters left to read, hence the sampling.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "system/scoped_handle.h"

namespace {

// Quotes one argument for CreateProcess's command line; arguments holding a
// quote are refused (the benchmark passes none).
bool AppendArgument(std::wstring& line, const wchar_t* argument) {
  std::wstring text(argument);
  if (text.find(L'"') != std::wstring::npos) return false;
  if (!line.empty()) line += L' ';
  line += L'"' + text + L'"';
  return true;
}

bool WriteReport(const std::wstring& path, const std::string& text) {
  std::wstring temp = path + L".tmp";
  ScopedFileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
  if (!file) return false;
  DWORD done = 0;
  if (!WriteFile(file.unsafe_get(), text.data(), static_cast<DWORD>(text.size()), &done, nullptr)) return false;
  file.reset();
  return MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  const std::wstring report = argv[1];
  const std::wstring stopFile = report + L".stop";
  std::wstring line;
  for (int i = 2; i < argc; ++i) {
    if (!AppendArgument(line, argv[i])) return 2;
  }
  DeleteFileW(stopFile.c_str());

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return 3;
  }
  ScopedKernelHandle child(process.hProcess);
  ScopedKernelHandle thread(process.hThread);

  SIZE_T peak = 0;
  SIZE_T current = 0;
  long samples = 0;
  for (;;) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(child.unsafe_get(), &counters, sizeof counters)) {
      peak = std::max(peak, counters.PeakWorkingSetSize);
      current = counters.WorkingSetSize;
      ++samples;
    }
    if (GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
      TerminateProcess(child.unsafe_get(), 0);
      break;
    }
    if (WaitForSingleObject(child.unsafe_get(), 50) == WAIT_OBJECT_0) break;
  }
  WaitForSingleObject(child.unsafe_get(), 30000);
  DWORD exitCode = 0;
  GetExitCodeProcess(child.unsafe_get(), &exitCode);

  char text[256];
  std::snprintf(text, sizeof text, "peak_working_set=%lu working_set=%lu samples=%ld pid=%lu exit_code=%lu\n",
                static_cast<unsigned long>(peak), static_cast<unsigned long>(current), samples,
                static_cast<unsigned long>(process.dwProcessId), static_cast<unsigned long>(exitCode));
  DeleteFileW(stopFile.c_str());
  return WriteReport(report, text) ? 0 : 4;
}
