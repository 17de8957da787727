/*
 * Starts and watches the helper programs the tests use. Every wait is bounded by one 30-second
 * limit. RunToEnd runs a program to completion. RunningProgram keeps a copy of the idle program
 * alive under a chosen file name until it appears in the process list. HoldingProgram starts
 * file_holder and waits until it reports holding the path or exits. Process lookups take a fresh
 * tool-help snapshot on each call.
 */
#include "system/testing/test_programs.h"

#include <tlhelp32.h>

#include "system/desktop_shell.h"
#include "tests/support/scratch.h"

namespace test_programs {
namespace {

// With this bound, a helper that hangs fails the test instead of stopping it.
constexpr DWORD kWaitMilliseconds = 30 * 1000;

}  // namespace

std::string IdleProcessPath() { return scratch::FromHost(MARROWTIDE_IDLE_PROCESS); }
std::string CommandRecorderPath() { return scratch::FromHost(MARROWTIDE_COMMAND_RECORDER); }
std::string FileTampererPath() { return scratch::FromHost(MARROWTIDE_FILE_TAMPERER); }
std::string FileHolderPath() { return scratch::FromHost(MARROWTIDE_FILE_HOLDER); }

std::optional<DWORD> RunToEnd(const std::string& program, const std::string& arguments) {
  // The program path is quoted so spaces in it survive. The arguments are appended as given, so
  // the caller must quote them.
  std::string commandLine = "\"" + program + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return std::nullopt;
  }
  ScopedKernelHandle thread(process.hThread);
  ScopedKernelHandle owner(process.hProcess);
  // On timeout the program is ended with exit code 1. The caller gets nothing in that case, just
  // as when the program could not be started.
  if (WaitForSingleObject(owner.unsafe_get(), kWaitMilliseconds) != WAIT_OBJECT_0) {
    TerminateProcess(owner.unsafe_get(), 1);
    return std::nullopt;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(owner.unsafe_get(), &code)) return std::nullopt;
  return code;
}

bool CopyProgram(const std::string& source, const std::string& destination) {
  // FALSE means an existing destination is overwritten.
  return CopyFileA(source.c_str(), destination.c_str(), FALSE) != 0;
}

namespace {

// True when the process list holds an entry of that file name (any case)
// whose id is pid, or any id when pid is 0.
bool Listed(DWORD pid, const std::string& fileName) {
  ScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.unsafe_get(), &entry); more;
       more = Process32Next(snapshot.unsafe_get(), &entry)) {
    // pid 0 acts as a wildcard, and file names are compared without regard to case.
    if ((pid == 0 || entry.th32ProcessID == pid) && lstrcmpiA(entry.szExeFile, fileName.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

bool IsListed(DWORD pid, const std::string& fileName) { return Listed(pid, fileName); }

bool AnyListed(const std::string& fileName) { return Listed(0, fileName); }

bool WaitForDesktopShell() {
  ScopedComInit com;
  GetDesktopWindow();
  // 300 waits of 100 ms give about 30 seconds, the same limit used elsewhere.
  for (int i = 0; i < 300; ++i) {
    if (FindDesktopShell()) return true;
    Sleep(100);
  }
  return false;
}

RunningProgram::RunningProgram(const std::string& folder, const std::string& fileName, bool refuseTermination)
    : fileName_(fileName) {
  const std::string path = folder + "\\" + fileName;
  // An existing file at path is started as it is. If there is none and the copy fails, the object
  // is left without a process.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && !CopyProgram(IdleProcessPath(), path)) return;

  // An empty DACL grants no access to anyone; the creator's own handle keeps
  // full access, so the test can still end the process.
  SECURITY_DESCRIPTOR descriptor;
  // InitializeAcl below is given only sizeof(ACL), which leaves no room for entries, so the DACL
  // is empty.
  ACL emptyAcl;
  // The descriptor stays null, which means default security, unless refuseTermination is set.
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
  if (refuseTermination) {
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    InitializeAcl(&emptyAcl, sizeof(emptyAcl), ACL_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE);
    attributes.lpSecurityDescriptor = &descriptor;
  }
  std::string commandLine = "\"" + path + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // The program's own folder becomes its working folder.
  if (!CreateProcessA(path.c_str(), commandLine.data(), &attributes, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &info)) {
    return;
  }
  process_.reset(info.hProcess);
  // Only the process handle is kept. The thread handle is closed when the constructor returns.
  ScopedKernelHandle thread(info.hThread);
  pid_ = info.dwProcessId;
  // The list may show a new process a moment after its creation.
  for (DWORD waited = 0; waited < kWaitMilliseconds && !listed_; waited += 50) {
    listed_ = IsListed(pid_, fileName_);
    if (!listed_) Sleep(50);
  }
}

RunningProgram::~RunningProgram() {
  if (process_) Finish();
}

std::optional<DWORD> RunningProgram::WaitForExit() {
  if (!process_ || WaitForSingleObject(process_.unsafe_get(), kWaitMilliseconds) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.unsafe_get(), &code);
  return code;
}

DWORD RunningProgram::Finish() {
  if (!process_) return 0;
  // If the process has already exited, termination fails and the program's own exit code is
  // returned instead of kFinishedByTest.
  TerminateProcess(process_.unsafe_get(), kFinishedByTest);
  WaitForSingleObject(process_.unsafe_get(), kWaitMilliseconds);
  DWORD code = 0;
  GetExitCodeProcess(process_.unsafe_get(), &code);
  return code;
}

HoldingProgram::HoldingProgram(Hold hold, const std::string& path) {
  // The program tells through an event of this process's own naming that it
  // holds the path; an exit code tells that it could not.
  const std::string eventName = "marrowtide-holding-" + std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(GetTickCount());
  // The event is manual-reset and starts unset. Its name includes this process's id and tick
  // count, so concurrent test processes do not share it.
  ScopedKernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
  if (!ready) return;
  const std::string program = FileHolderPath();
  // The event name is made only of letters, digits and hyphens, so it needs no quotes.
  std::string commandLine = "\"" + program + "\" " + (hold == Hold::File ? "file" : "cwd") + " \"" + path + "\" " +
                            eventName;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return;
  }
  process_.reset(info.hProcess);
  ScopedKernelHandle thread(info.hThread);
  const HANDLE either[] = {ready.unsafe_get(), process_.unsafe_get()};
  // Index 0 means the event was set. Index 1 means file_holder exited, with codes 2 to 4, before
  // holding the path. A timeout also leaves holding_ false.
  holding_ = WaitForMultipleObjects(2, either, FALSE, kWaitMilliseconds) == WAIT_OBJECT_0;
}

HoldingProgram::~HoldingProgram() {
  if (!process_) return;
  TerminateProcess(process_.unsafe_get(), 0);
  WaitForSingleObject(process_.unsafe_get(), kWaitMilliseconds);
}

bool HoldingProgram::running() const {
  // A zero-timeout wait that times out means the process handle is not yet signalled, so the
  // program is still running.
  return process_ && WaitForSingleObject(process_.unsafe_get(), 0) == WAIT_TIMEOUT;
}

}  // namespace test_programs
