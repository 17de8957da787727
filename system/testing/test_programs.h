// The small programs the tests start (built beside this file) and an owner of
// one running copy of the idle program under a chosen file name.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "system/scoped_handle.h"

namespace test_programs {

// Windows paths of the built programs.
std::string IdleProcessPath();
std::string CommandRecorderPath();
// file_tamperer.exe: another program trying to change or swap a file.
std::string FileTampererPath();
// file_holder.exe: another program keeping a file or folder in use.
std::string FileHolderPath();

// Runs program with the command line "program" arguments and waits (up to
// 30 s) for its end; its exit code, or nothing when it did not start or end.
std::optional<DWORD> RunToEnd(const std::string& program, const std::string& arguments);

// Copies the file to destination (replacing it); false on failure.
bool CopyProgram(const std::string& source, const std::string& destination);

// A copy of the idle program, folder\fileName, running until something ends
// it; whatever still runs is ended by the destructor. Copies of one name in
// one folder share the file.
class RunningProgram {
 public:
  // Exit code with which Finish ends a program that was still running.
  static constexpr UINT kFinishedByTest = 7;

  // refuseTermination: the process gets a security descriptor that grants
  // nobody any access, so opening it for termination is refused.
  RunningProgram(const std::string& folder, const std::string& fileName, bool refuseTermination = false);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // True once the process runs and the system's process list shows it under
  // its file name.
  bool listed() const { return listed_; }
  DWORD pid() const { return pid_; }
  const std::string& fileName() const { return fileName_; }

  // Waits (up to 30 s) for the process to end by other hands; its exit
  // code, or nothing when it is still running.
  std::optional<DWORD> WaitForExit();
  // Ends the process with kFinishedByTest unless it already ended, and returns
  // the code it ended with: kFinishedByTest tells that nothing else ended it.
  DWORD Finish();

 private:
  std::string fileName_;
  ScopedKernelHandle process_;
  DWORD pid_ = 0;
  bool listed_ = false;
};

// file_holder.exe running and holding path: the file open without
// share-delete (File), or the folder as its working folder (WorkingFolder),
// until the owner ends it.
class HoldingProgram {
 public:
  enum class Hold { File, WorkingFolder };
  HoldingProgram(Hold hold, const std::string& path);
  ~HoldingProgram();
  HoldingProgram(const HoldingProgram&) = delete;
  HoldingProgram& operator=(const HoldingProgram&) = delete;

  // True once the program holds the path.
  bool holding() const { return holding_; }
  // Still running (it ends only when its owner ends it).
  bool running() const;

 private:
  ScopedKernelHandle process_;
  bool holding_ = false;
};

// True when a process with this id and file name (any case) is in the
// system's process list now.
bool IsListed(DWORD pid, const std::string& fileName);

// True when any process with this file name (any case) is listed now.
bool AnyListed(const std::string& fileName);

// Waits (up to 30 s) until the session's desktop shell has registered its
// desktop, asking for the desktop window first so that Wine starts its
// shell; true once FindDesktopShell finds it. Needs a display.
bool WaitForDesktopShell();

}  // namespace test_programs
