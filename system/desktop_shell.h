// Starting programs for the logged-on user with the user's own rights. The
// installer runs elevated; a program it starts itself inherits that. The
// shell's desktop process (the one that shows the desktop and the taskbar)
// runs with the user's ordinary rights, so a program it starts on the
// installer's behalf runs as the user would have started it.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

// The desktop shell: opens a program on request, in its own process.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  // Asks the shell to run file with the "open" verb, the arguments as its
  // parameters (passed on unchanged), folder as the working folder (empty:
  // the shell's own) and show as the show mode. S_OK when the shell reports
  // that it started it, S_FALSE when it could not, or the HRESULT of the
  // request that failed.
  virtual HRESULT Open(const std::wstring& file, const std::wstring& arguments, const std::wstring& folder,
                       int show) = 0;
};

// The desktop shell of the current session, reached through the shell's
// registered windows (the desktop's view and its scripting object); empty
// when no shell has registered its desktop. COM must be initialised on the
// calling thread, and the result released before it is uninitialised.
std::shared_ptr<DesktopShell> FindDesktopShell();

// Runs file (ANSI code page) through the desktop shell: nothing when no shell
// is running, so the caller starts it the way it can; otherwise the shell's
// answer (DesktopShell::Open). Once a shell has been asked, the caller does
// not start the program itself, whatever the answer: a request the shell
// refused must not come back to run with the installer's rights. Initialises
// COM for the call when the thread has not.
std::optional<HRESULT> OpenThroughDesktopShell(const std::string& file, const std::string& arguments,
                                               const std::string& folder, int show);

// For tests: while one exists, FindDesktopShell answers the given shell
// (nullptr: as if none were running) instead of looking; the previous answer
// comes back when it goes. Not thread-safe: set up before the launches it
// concerns.
class ScopedDesktopShellForTesting {
 public:
  explicit ScopedDesktopShellForTesting(std::shared_ptr<DesktopShell> shell);
  ~ScopedDesktopShellForTesting();
  ScopedDesktopShellForTesting(const ScopedDesktopShellForTesting&) = delete;
  ScopedDesktopShellForTesting& operator=(const ScopedDesktopShellForTesting&) = delete;

 private:
  bool previousActive_;
  std::shared_ptr<DesktopShell> previous_;
};
