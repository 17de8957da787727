/*
 * Turns skin attribute text into values: colours, integers, booleans, rectangles, sizes, image
 * descriptions and Default attribute lists. Most parsers first strip blanks at both ends, then
 * build the result in locals and write the output only after every part has parsed, so a failure
 * leaves it untouched. Rectangles and sizes share ParseInts, which splits on commas and parses
 * each trimmed part with ParseInt. Image descriptions reuse ParseRect for their dest, source and
 * corner values.
 */
#include "toolkit/attributes.h"

#include <cctype>
#include <cstdlib>

namespace toolkit {
namespace {

// Only space, tab, CR and LF count as blanks; other whitespace is kept as text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// At most eight digits, so the value always fits a DWORD; an empty string or any non-hex character
// fails. Example: "2C" gives (2 << 4) | 12 = 44.
bool ParseHex(const std::string& digits, DWORD* value) {
  if (digits.empty() || digits.size() > 8) return false;
  DWORD v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = (v << 4) | static_cast<DWORD>(d);
  }
  *value = v;
  return true;
}

// Up to `max` comma-separated signed integers.
bool ParseInts(const std::string& text, int max, std::vector<int>* out) {
  // Parts are trimmed one by one, so " 1, 2 ,3,4 " parses, while an empty part such as the middle
  // of "1,,3" fails in ParseInt.
  std::vector<int> values;
  std::string rest = text;
  size_t start = 0;
  while (true) {
    size_t comma = rest.find(',', start);
    // The part runs from start to the next comma, or to the end of the text after the last comma.
    std::string part = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int v;
    if (!ParseInt(Trim(part), &v)) return false;
    values.push_back(v);
    // The limit is checked after the push, so max + 1 values fail: "1,2,3,4,5" fails on its fifth
    // value.
    if (static_cast<int>(values.size()) > max) return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *out = std::move(values);
  return true;
}

}  // namespace

bool ParseColor(const std::string& raw, DWORD* argb) {
  std::string text = Trim(raw);
  // One "#" or "0x"/"0X" prefix is dropped; a bare run of digits is also accepted.
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  DWORD v;
  // Six digits get an opaque alpha: "#14C39D" gives 0xFF14C39D.
  if (text.size() == 6 && ParseHex(text, &v)) {
    *argb = 0xFF000000u | v;
    return true;
  }
  // Eight digits are taken as they stand, alpha first; any other length, such as the three of
  // "#FFF" or the nine of "0x1FF000000", fails.
  if (text.size() == 8 && ParseHex(text, &v)) {
    *argb = v;
    return true;
  }
  return false;
}

bool ParseInt(const std::string& text, int* value) {
  // Unlike most of the parsers here, this one does not trim, so " 12" fails on the blank.
  if (text.empty()) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // A lone sign fails, and at most nine digits are allowed, so atoi never sees a number beyond
  // 999999999, which fits an int.
  if (i == text.size() || text.size() - i > 9) return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  }
  *value = std::atoi(text.c_str());
  return true;
}

bool ParseBool(const std::string& raw, bool* value) {
  std::string text = Trim(raw);
  if (text == "true") *value = true;
  else if (text == "false") *value = false;
  else return false;
  return true;
}

bool ParseRect(const std::string& text, RECT* rc) {
  std::vector<int> v;
  if (!ParseInts(text, 4, &v)) return false;
  // Missing values are padded with 0: "0,116" gives {0, 116, 0, 0}.
  v.resize(4, 0);
  *rc = RECT{v[0], v[1], v[2], v[3]};
  return true;
}

bool ParseSize(const std::string& text, SIZE* size) {
  std::vector<int> v;
  // Exactly two values are required; "656" alone fails.
  if (!ParseInts(text, 2, &v) || v.size() != 2) return false;
  *size = SIZE{v[0], v[1]};
  return true;
}

bool ParseImageDescription(const std::string& raw, ImageDescription* out) {
  std::string text = Trim(raw);
  ImageDescription d;
  // Text without a single quote is taken whole as the file name, blanks included; empty text gives
  // an empty description.
  if (text.find('\'') == std::string::npos) {
    d.file = text;  // a bare file name, which may hold blanks
    *out = d;
    return true;
  }
  size_t i = 0;
  bool sawFile = false;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    size_t eq = text.find('=', i);
    // The "=" must be followed directly by a single quote; "key = 'v'" fails.
    if (eq == std::string::npos || eq + 1 >= text.size() || text[eq + 1] != '\'') return false;
    std::string key = Trim(text.substr(i, eq - i));
    // The value ends at the next single quote, so a value cannot itself hold one.
    size_t close = text.find('\'', eq + 2);
    if (close == std::string::npos) return false;
    std::string value = text.substr(eq + 2, close - eq - 2);
    i = close + 1;
    if (key == "file") {
      d.file = value;
      sawFile = true;
    } else if (key == "dest") {
      if (!ParseRect(value, &d.dest)) return false;
      d.hasDest = true;
    } else if (key == "source") {
      if (!ParseRect(value, &d.source)) return false;
      d.hasSource = true;
    } else if (key == "corner") {
      if (!ParseRect(value, &d.corner)) return false;
    } else {
      return false;
    }
  }
  // Pairs without a file key fail; d is copied out only here, which keeps *out untouched on every
  // failure path.
  if (!sawFile) return false;
  *out = d;
  return true;
}

// Blanks are allowed around the name and after "=", but the value must be in double quotes, so it
// may hold single-quoted image descriptions. Empty or all-blank text gives an empty list and
// succeeds.
bool ParseAttributeList(const std::string& text, std::vector<std::pair<std::string, std::string>>* out) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    size_t eq = text.find('=', i);
    // A trailing name without "=" fails the whole list.
    if (eq == std::string::npos) return false;
    std::string name = Trim(text.substr(i, eq - i));
    size_t q = eq + 1;
    while (q < text.size() && IsBlank(text[q])) ++q;
    if (name.empty() || q >= text.size() || text[q] != '"') return false;
    size_t close = text.find('"', q + 1);
    if (close == std::string::npos) return false;
    pairs.emplace_back(name, text.substr(q + 1, close - q - 1));
    i = close + 1;
  }
  *out = std::move(pairs);
  return true;
}

}  // namespace toolkit
