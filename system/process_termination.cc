#include "system/process_termination.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

#include "system/scoped_handle.h"
#include "system/text_conversion.h"

namespace {

constexpr UINT kExitCode = static_cast<UINT>(-1);

// The part after the last backslash, with A-Z folded to a-z (other bytes,
// including those of a multi-byte code page, stay as they are).
std::string FoldedFileName(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  return AsciiLower(slash ? slash + 1 : path);
}

// Opens the process for termination only and terminates it; false when the
// process refuses the access.
bool OpenAndTerminate(DWORD pid) {
  ScopedKernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (!process) return false;
  TerminateProcess(process.unsafe_get(), kExitCode);
  return true;
}

// The token whose privileges apply to this thread: its own impersonation
// token if it has one, else the process token. Empty when neither opens.
ScopedKernelHandle OpenEffectiveToken() {
  constexpr DWORD kRights = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), kRights, FALSE, &token)) return ScopedKernelHandle(token);
  if (GetLastError() != ERROR_NO_TOKEN) return ScopedKernelHandle();
  if (OpenProcessToken(GetCurrentProcess(), kRights, &token)) return ScopedKernelHandle(token);
  return ScopedKernelHandle();
}

// Enables SeDebugPrivilege in a token for the life of this object and puts
// back the state it had before, on every path.
class ScopedDebugPrivilege {
 public:
  explicit ScopedDebugPrivilege(HANDLE token) : token_(token) {
    TOKEN_PRIVILEGES wanted = {};
    if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &wanted.Privileges[0].Luid)) return;
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD previousSize = 0;
    // Success with ERROR_NOT_ALL_ASSIGNED means the token does not hold the
    // privilege at all: nothing changed, nothing to restore.
    if (AdjustTokenPrivileges(token_, FALSE, &wanted, sizeof(previous_), &previous_, &previousSize) &&
        GetLastError() != ERROR_NOT_ALL_ASSIGNED) {
      enabled_ = true;
    }
  }
  ~ScopedDebugPrivilege() {
    if (enabled_) AdjustTokenPrivileges(token_, FALSE, &previous_, 0, nullptr, nullptr);
  }
  ScopedDebugPrivilege(const ScopedDebugPrivilege&) = delete;
  ScopedDebugPrivilege& operator=(const ScopedDebugPrivilege&) = delete;

  bool enabled() const { return enabled_; }

 private:
  HANDLE token_;
  TOKEN_PRIVILEGES previous_ = {};
  bool enabled_ = false;
};

bool IsNtFamily() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// A process that refused PROCESS_TERMINATE may still be opened by a caller
// holding the debug privilege, which overrides the process's access rules.
// The privilege is enabled only around this one open.
void RetryWithDebugPrivilege(DWORD pid) {
  if (!IsNtFamily()) return;
  ScopedKernelHandle token = OpenEffectiveToken();
  if (!token) return;
  ScopedDebugPrivilege privilege(token.unsafe_get());
  if (!privilege.enabled()) return;
  OpenAndTerminate(pid);
}

}  // namespace

bool KillProcessByName(const std::string& pattern) {
  const std::string wanted = FoldedFileName(pattern.c_str());
  // An empty name is a substring of every file name.
  if (wanted.empty()) return false;

  ScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return true;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.unsafe_get(), &entry); more;
       more = Process32Next(snapshot.unsafe_get(), &entry)) {
    if (entry.th32ProcessID == self) continue;
    if (FoldedFileName(entry.szExeFile).find(wanted) == std::string::npos) continue;
    if (!OpenAndTerminate(entry.th32ProcessID)) RetryWithDebugPrivilege(entry.th32ProcessID);
  }
  return true;
}
