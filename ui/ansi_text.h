// The toolkit shows UTF-8 texts; the system functions that the installer
// calls take paths in the ANSI code page. These convert between the two
// without ever changing a character into another one.
#pragma once

#include <string>

// The text in the ANSI code page. False (ansi untouched) when utf8 is not
// valid UTF-8 or holds a character the ANSI code page cannot represent: such a
// path would reach the file system as a different path.
bool Utf8ToAnsi(const std::string& utf8, std::string& ansi);

// The ANSI text in UTF-8; empty for empty.
std::string AnsiToUtf8(const std::string& ansi);
