// Stands in for a web browser in the end-to-end tests and the demo: registered
// as the open command of the default browser's class as
//   "url_recorder.exe" "LOGFILE" "%1"
// it appends one line per start to LOGFILE: the arguments after LOGFILE, as
// UTF-8, separated by tabs; and one line to LOGFILE.parents: the file name of
// the process that started it. It shows nothing.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "system/scoped_handle.h"
#include "system/testing/parent_process.h"

namespace {

// Appends text to the file at path; false on failure.
bool Append(const std::wstring& path, const std::string& text) {
  ScopedFileHandle log(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return false;
  DWORD written = 0;
  return WriteFile(log.unsafe_get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count < 2) return 2;
  std::string line;
  for (int i = 2; i < count; ++i) {
    if (i > 2) line += '\t';
    line += Utf8(args[i]);
  }
  line += '\n';
  const std::wstring logFile = args[1];
  LocalFree(args);
  const bool parentWritten = Append(logFile + L".parents", test_programs::ParentProcessName() + "\n");
  return Append(logFile, line) && parentWritten ? 0 : 1;
}
