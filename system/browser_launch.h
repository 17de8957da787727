// Opening a web page in the user's default browser by starting the browser's
// own registered open command, not through the shell's document service.
// The command comes from registry keys that the user's own programs can
// write, so it is started with the user's rights, never the installer's, when
// the shell's desktop is there to start it (system/desktop_shell.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The longest command line started; a longer one is not started at all.
inline constexpr size_t kMaxBrowserCommandLine = 1023;

// Looks up the browser's open command (the class of the user's http choice,
// else of ".html", default "htmlfile"; its first command value that names an
// ".exe"; else the first value of "http\shell\open\command"), puts url into
// it and starts it (SW_SHOW): through the desktop shell, split into program
// and arguments (SplitCommandLine); with WinExec of the whole command line
// only when no desktop shell is running. Reads the registry only, reports
// nothing; starts nothing when no command key exists or the command line
// would be longer than kMaxBrowserCommandLine.
void OpenUrlInDefaultBrowser(const std::string& url);

// Appends the data of every value of key (default value included), in the
// registry's enumeration order, as text up to its first NUL; a value whose
// data cannot be read is appended as an empty text.
void ListValueData(HKEY key, std::vector<std::string>& values);

// Replaces every occurrence of search in text by replacement, scanning left to
// right past each match (inserted text is never rescanned). An empty search
// text changes nothing.
void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement);

// The first candidate that contains ".exe" (case-sensitive), else the last
// candidate, else the empty text.
std::string ChooseBrowserCommand(const std::vector<std::string>& candidates);

// A command line's program and its arguments.
struct ProgramAndArguments {
  std::string program;    // without the quotation marks around it
  std::string arguments;  // the rest, as written (quotes kept), from its first non-blank
};

// Splits a command line the way CreateProcess finds its program: a quoted
// program runs to the closing quotation mark (or the end); an unquoted one
// to the first space or tab at which the text so far names an existing file
// (as written, or with ".exe" added, which then becomes part of the
// program), else to the first space or tab. Spaces and tabs before the
// program are skipped.
ProgramAndArguments SplitCommandLine(const std::string& commandLine);

// command with every "%1" replaced by url, or url appended directly when it
// has no "%1"; nothing when the result would exceed kMaxBrowserCommandLine.
std::optional<std::string> BuildBrowserCommandLine(const std::string& command, const std::string& url);
