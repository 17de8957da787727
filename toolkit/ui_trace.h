// Test builds only (CMake option MARROWTIDE_UI_TRACE): a trace of what the
// windows show, so that end-to-end tests can follow texts, visibility, pages
// and the wizard's states from outside the process. Each event is one
// OutputDebugStringW line, which Wine prints on its standard error
// (WINEDEBUG=warn+seh on Wine 8, +debugstr on later versions):
//
//   mtui|SEQ|EVENT|NAME|VALUE
//
// SEQ counts the events of the process from 1 (Wine may print a line twice);
// NAME is a control's or window's name; VALUE is the text. The line is ASCII:
// a backslash is written "\\", and every other character outside printable
// ASCII as "\uXXXX" (UTF-16 units), so no code page can change it. Values
// longer than 200 characters are cut to 200. Without the option every call
// compiles to nothing.
#pragma once

#include <string_view>

#if defined(MARROWTIDE_UI_TRACE)
#include <windows.h>

#include <atomic>
#include <string>

#include "system/text_conversion.h"
#endif

namespace toolkit {

#if defined(MARROWTIDE_UI_TRACE)

namespace trace_detail {

// Appends text (UTF-8) in the trace's escaped ASCII form.
inline void AppendEscaped(std::wstring& out, std::string_view utf8, size_t limit) {
  std::wstring wide = Utf8ToWide(utf8);
  if (wide.size() > limit) wide.resize(limit);
  static const wchar_t kHex[] = L"0123456789abcdef";
  for (wchar_t c : wide) {
    if (c == L'\\') {
      out += L"\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += c;
    } else {
      out += L"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
    }
  }
}

}  // namespace trace_detail

// Emits one trace event; name and value are UTF-8.
inline void UiTrace(std::string_view event, std::string_view name, std::string_view value) {
  static std::atomic<unsigned> sequence{0};
  std::wstring line = L"mtui|" + std::to_wstring(++sequence) + L"|";
  trace_detail::AppendEscaped(line, event, 40);
  line += L'|';
  trace_detail::AppendEscaped(line, name, 60);
  line += L'|';
  trace_detail::AppendEscaped(line, value, 200);
  OutputDebugStringW(line.c_str());
}

#else

inline void UiTrace(std::string_view, std::string_view, std::string_view) {}

#endif

}  // namespace toolkit
