// Drawing primitives of the controls, into the window's back buffer: colour
// fills, borders, pictures of the package (with dest, source and nine-slice
// corners) drawn with GDI+, and text drawn with GDI's wide functions (GDI
// falls back to another face when a font is missing; GDI+ would draw nothing).
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/attributes.h"

namespace toolkit::render {

// Fills rc with an ARGB colour (blended when not opaque; nothing for alpha 0).
void FillColor(HDC hDC, const RECT& rc, DWORD argb);
// A border of the given width inside rc.
void DrawBorder(HDC hDC, const RECT& rc, int size, DWORD argb);

// Draws a picture of the package into the control rectangle rcItem, as the
// description says: into dest (relative to rcItem) or the whole rectangle,
// from source or the whole picture, keeping corner edges unstretched.
// dest, source and corner are form lengths: at dpi they are scaled, the
// picture drawn is the package's larger drawing for that scale where it has
// one (resources::ImageAt), made smaller with high quality, and the corners
// keep the scaled size of the picture's corners. At 96 DPI the package's own
// picture is drawn pixel for pixel as it always was (nearest neighbour).
// rcClip further limits where it draws (the part of a progress bar that is
// filled). False when the picture is missing from the package.
bool DrawImage(HDC hDC, const RECT& rcItem, const ImageDescription& image, int dpi, const RECT* rcClip = nullptr);

// Text styles: DT_LEFT/DT_CENTER/DT_RIGHT with DT_TOP/DT_VCENTER/DT_BOTTOM.
struct TextStyle {
  UINT align = DT_LEFT | DT_VCENTER;
  bool wrap = false;      // several lines, broken between words
  bool markup = false;    // the text holds showhtml markup
};
// Draws UTF-8 text into rc; a single line that does not fit ends with an ellipsis.
void DrawText(HDC hDC, const RECT& rc, const std::string& text, HFONT font, DWORD argb, const TextStyle& style);

// The keyboard focus mark: a ring around the control's rectangle, a white
// line inside a dark one, so that it shows on light and dark backgrounds
// alike; kFocusMarkMargin form pixels wide, scaled to dpi.
inline constexpr int kFocusMarkMargin = 3;
void DrawFocusMark(HDC hDC, const RECT& control, int dpi);

// COLORREF of an ARGB colour (the alpha is dropped).
inline COLORREF ToColorRef(DWORD argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

}  // namespace toolkit::render
