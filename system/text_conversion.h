// Conversions between the installer's three kinds of text: narrow text in the
// system's ANSI code page (paths, registry values, reports), UTF-8 (what the
// window toolkit shows) and UTF-16 (the wide Windows functions). Every
// conversion of the program goes through here.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The text converted from the ANSI code page to UTF-16, its whole length (a
// zero byte included); empty for empty.
std::wstring AnsiToWide(const std::string& text);

// The text converted from UTF-16 to the ANSI code page, for display and
// reports only: a character the code page lacks becomes '?', never a
// best-fit look-alike ('.' for U+FF0E, '\' for U+FF3C) that would read as
// another path. Empty for empty.
std::string WideToAnsi(const std::wstring& text);

// UTF-16 of a UTF-8 text; invalid sequences become U+FFFD. Empty for empty.
std::wstring Utf8ToWide(std::string_view utf8);
// UTF-8 of a UTF-16 text. Empty for empty.
std::string WideToUtf8(std::wstring_view wide);

// The UTF-8 text in the ANSI code page: 0, or ERROR_NO_UNICODE_TRANSLATION
// (ansi untouched) when utf8 is not valid UTF-8 or holds a character the ANSI
// code page cannot represent: such a path would reach the file system as a
// different path.
DWORD Utf8ToAnsi(const std::string& utf8, std::string& ansi);

// The ANSI text in UTF-8; empty for empty.
std::string AnsiToUtf8(const std::string& ansi);

// The text with the letters A-Z folded to a-z; every other byte (those of a
// multi-byte code page and of UTF-8 included) stays as it is, whatever the
// C library's locale.
std::string AsciiLower(std::string_view text);
