// Text conversions of the toolkit: every text at its interface is UTF-8; the
// screen and the edit field are reached with the wide (UTF-16) functions, so
// accented letters show whatever the system's ANSI code page is.
#pragma once

#include <string>

namespace toolkit {

// UTF-16 of a UTF-8 text; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(const std::string& utf8);
// UTF-8 of a UTF-16 text.
std::string WideToUtf8(const std::wstring& wide);
// UTF-8 of a text in the system's ANSI code page (CP_ACP).
std::string AnsiToUtf8(const std::string& ansi);
// The text in the system's ANSI code page; letters it cannot hold become '?'.
std::string Utf8ToAnsi(const std::string& utf8);

}  // namespace toolkit
