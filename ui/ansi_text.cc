/*
 * Converts text between UTF-8 and the ANSI code page by way of UTF-16, with Windows doing each
 * step. Utf8ToAnsi refuses invalid UTF-8 and any character without an exact ANSI form and leaves
 * its output untouched when it refuses. AnsiToUtf8 never fails visibly and returns empty instead.
 */
#include "ui/ansi_text.h"

#include <windows.h>

namespace {

// Measures first, then fills a buffer of exactly that size. Empty text returns early because a
// zero length would make the call fail.
bool ToWide(UINT codePage, DWORD flags, const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  int n = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return false;
  wide.resize(n);
  return MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), n) == n;
}

}  // namespace

bool Utf8ToAnsi(const std::string& utf8, std::string& ansi) {
  std::wstring wide;
  if (!ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, wide)) return false;
  if (wide.empty()) {
    ansi.clear();
    return true;
  }
  // A system whose ANSI code page is UTF-8 takes the text as it is (and
  // WideCharToMultiByte refuses the used-default flag for it).
  if (GetACP() == CP_UTF8) {
    ansi = utf8;
    return true;
  }
  BOOL usedDefault = FALSE;
  int size = static_cast<int>(wide.size());
  // No best fit plus the used-default check makes a character without its own ANSI form fail the
  // conversion instead of becoming a look-alike (A with macron would become "A").
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  std::string out(n, '\0');
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr, &usedDefault) !=
          n ||
      usedDefault) {
    return false;
  }
  ansi = std::move(out);
  return true;
}

std::string AnsiToUtf8(const std::string& ansi) {
  std::wstring wide;
  // Text that fails to convert gives the same empty result as empty input.
  if (!ToWide(CP_ACP, 0, ansi, wide) || wide.empty()) return std::string();
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}
