// Parsers of the attribute values of the skin forms: colours, rectangles,
// sizes, numbers, booleans, image descriptions and the attribute lists of
// Default elements. Each returns false on malformed text and then leaves its
// output untouched.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace toolkit {

// "#AARRGGBB", "0xAARRGGBB" or "AARRGGBB" (alpha first); "#RRGGBB" is opaque.
bool ParseColor(const std::string& text, DWORD* argb);
// "l,t,r,b"; one to four signed integers, the missing ones are 0.
bool ParseRect(const std::string& text, RECT* rc);
// "cx,cy".
bool ParseSize(const std::string& text, SIZE* size);
// A signed decimal integer, nothing else.
bool ParseInt(const std::string& text, int* value);
// "true" or "false".
bool ParseBool(const std::string& text, bool* value);

// Where and how a picture of the package is drawn into a control.
struct ImageDescription {
  std::string file;         // entry name in the package; empty: no image
  bool hasDest = false;     // dest: rectangle relative to the control's top-left
  RECT dest{};
  bool hasSource = false;   // source: the part of the picture that is drawn
  RECT source{};
  RECT corner{};            // corner: edges kept unstretched (left, top, right, bottom)
};

// Either a bare file name ("bg0.jpg") or key='value' pairs with the keys file,
// dest, source and corner ("file='scroll.png' source='0,8,8,25' corner='5,5,5,5'").
// Empty text gives an empty description. On failure *out is left untouched.
bool ParseImageDescription(const std::string& text, ImageDescription* out);

// name="value" pairs separated by blanks, as a Default element's value holds them.
bool ParseAttributeList(const std::string& text, std::vector<std::pair<std::string, std::string>>* out);

}  // namespace toolkit
