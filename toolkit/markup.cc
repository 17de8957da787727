#include "toolkit/markup.h"

#include "toolkit/attributes.h"
#include "toolkit/text.h"

namespace toolkit::markup {
namespace {

struct Style {
  int bold = 0, italic = 0, underline = 0;
  std::vector<DWORD> colors;
};

// Applies the tag between '<' and '>' to the style; false when it is no tag
// of the markup, so that it is shown as text.
bool ApplyTag(const std::wstring& tag, Style& style, bool& lineBreak) {
  if (tag == L"b") ++style.bold;
  else if (tag == L"/b") style.bold = style.bold > 0 ? style.bold - 1 : 0;
  else if (tag == L"i") ++style.italic;
  else if (tag == L"/i") style.italic = style.italic > 0 ? style.italic - 1 : 0;
  else if (tag == L"u") ++style.underline;
  else if (tag == L"/u") style.underline = style.underline > 0 ? style.underline - 1 : 0;
  else if (tag == L"br" || tag == L"br/" || tag == L"n") lineBreak = true;
  else if (tag == L"/c") {
    if (!style.colors.empty()) style.colors.pop_back();
  } else if (tag.size() > 2 && tag[0] == L'c' && tag[1] == L' ') {
    DWORD argb;
    if (!ParseColor(WideToUtf8(tag.substr(2)), &argb)) return false;
    style.colors.push_back(argb);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::vector<Run> Parse(const std::wstring& text) {
  std::vector<Run> runs;
  Style style;
  Run current;
  // Ends the current run and starts one in the current style.
  auto flush = [&]() {
    if (!current.text.empty() || current.lineBreak) runs.push_back(current);
    current = Run{};
    current.bold = style.bold > 0;
    current.italic = style.italic > 0;
    current.underline = style.underline > 0;
    current.hasColor = !style.colors.empty();
    current.color = style.colors.empty() ? 0 : style.colors.back();
  };
  flush();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == L'<') {
      size_t close = text.find(L'>', i + 1);
      Style next = style;
      bool lineBreak = false;
      if (close != std::wstring::npos && ApplyTag(text.substr(i + 1, close - i - 1), next, lineBreak)) {
        flush();
        style = next;
        flush();  // restyles the (still empty) current run
        if (lineBreak) current.lineBreak = true;
        i = close + 1;
        continue;
      }
    }
    current.text += text[i];
    ++i;
  }
  flush();
  return runs;
}

std::wstring Strip(const std::wstring& text) {
  std::wstring out;
  for (const Run& run : Parse(text)) {
    if (run.lineBreak) out += L'\n';
    out += run.text;
  }
  return out;
}

}  // namespace toolkit::markup
