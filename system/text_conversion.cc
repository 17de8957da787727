/*
 * Converts text between the ANSI code page, UTF-8 and UTF-16 through two helpers that each call
 * the Windows function twice, once to measure and once to fill. The public conversions wrap these
 * helpers with the right code page and flags. Utf8ToAnsi goes from UTF-8 through UTF-16 to ANSI
 * with strict flags and refuses any text that would need a default character. AnsiToUtf8 chains
 * AnsiToWide and WideToUtf8.
 */
#include "system/text_conversion.h"

#include <utility>

namespace {

// text in UTF-16; false when codePage refuses it (with flags such as
// MB_ERR_INVALID_CHARS).
bool ToWide(UINT codePage, DWORD flags, std::string_view text, std::wstring& wide) {
  // Cleared first, so both empty input and a refusal leave wide empty.
  wide.clear();
  if (text.empty()) return true;
  // The length is passed explicitly, so a zero byte inside the text is converted and no terminator
  // is added: "a\0b" gives three wide characters.
  const int length = static_cast<int>(text.size());
  // With a null buffer the call returns the size it needs; 0 means the code page refused the text
  // under these flags.
  int n = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<size_t>(n));
  return MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), n) == n;
}

std::string FromWide(UINT codePage, DWORD flags, std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), length, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::wstring AnsiToWide(const std::string& text) {
  std::wstring wide;
  if (!ToWide(CP_ACP, 0, text, wide)) wide.clear();
  return wide;
}

std::string WideToAnsi(const std::wstring& text) { return FromWide(CP_ACP, WC_NO_BEST_FIT_CHARS, text); }

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring wide;
  if (!ToWide(CP_UTF8, 0, utf8, wide)) wide.clear();
  return wide;
}

std::string WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, 0, wide); }

DWORD Utf8ToAnsi(const std::string& utf8, std::string& ansi) {
  std::wstring wide;
  // MB_ERR_INVALID_CHARS makes a broken byte such as 0xFF fail the conversion instead of becoming
  // U+FFFD, so invalid UTF-8 is reported.
  if (!ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, wide)) return ERROR_NO_UNICODE_TRANSLATION;
  if (wide.empty()) {
    ansi.clear();
    return ERROR_SUCCESS;
  }
  // A system whose ANSI code page is UTF-8 takes the text as it is (and
  // WideCharToMultiByte refuses the used-default flag for it).
  if (GetACP() == CP_UTF8) {
    ansi = utf8;
    return ERROR_SUCCESS;
  }
  BOOL usedDefault = FALSE;
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
  // usedDefault is set when any character lacks an exact form, for example A with macron under
  // 1252, where best fit is turned off.
  if (n <= 0 || usedDefault) return ERROR_NO_UNICODE_TRANSLATION;
  std::string out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr, &usedDefault) !=
          n ||
      usedDefault) {
    return ERROR_NO_UNICODE_TRANSLATION;
  }
  // ansi is assigned only after both passes succeed, so every failure leaves the caller's text
  // untouched.
  ansi = std::move(out);
  return ERROR_SUCCESS;
}

std::string AnsiToUtf8(const std::string& ansi) { return WideToUtf8(AnsiToWide(ansi)); }

// Compares raw bytes, so bytes of 0x80 and above are never in range and the result does not depend
// on the locale.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}
