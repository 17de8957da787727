// The small markup of texts shown with showhtml="true": <b>bold</b>,
// <i>italic</i>, <u>underlined</u>, <c #RRGGBB>coloured</c> and the line
// break <br>. Anything else that starts with '<' is shown as written.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace toolkit::markup {

struct Run {
  std::wstring text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool hasColor = false;
  DWORD color = 0;         // ARGB, when hasColor
  bool lineBreak = false;  // a line break before this run's text
};

// The runs of a text, in order; a text without markup gives one plain run.
std::vector<Run> Parse(const std::wstring& text);
// The text without its markup (line breaks as '\n').
std::wstring Strip(const std::wstring& text);

}  // namespace toolkit::markup
