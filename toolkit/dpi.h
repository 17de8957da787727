// Display scale: the dots per inch a window is shown at, and the conversion
// of the forms' sizes (pixels at 96 DPI, 100 %) to the pixels of that scale.
// Every length of a form (sizes, positions, paddings, insets, borders, the
// caption area, font sizes) goes through Scale; at 96 DPI it is the identity,
// so that a window at 100 % is drawn exactly as the form says.
#pragma once

#include <windows.h>

namespace toolkit::dpi {

// The scale the forms are drawn for.
inline constexpr int kBase = 96;

// The DPI of the window: GetDpiForWindow where the system has it (Windows 10
// 1607 and later, looked up at run time so that the program still starts on
// Windows 7), else the system's DPI. kBase when neither can be read.
int ForWindow(HWND hwnd);
// The system's DPI (the primary display's scale at log-on).
int System();

// A form length at the given DPI, rounded to the nearest pixel (halves away
// from zero). Positions are scaled as whole offsets, never as sums of scaled
// pieces, so that no edge strays more than half a pixel from its place.
int Scale(int value, int dpi);
// The four edges scaled one by one.
RECT Scale(const RECT& rc, int dpi);
SIZE Scale(const SIZE& size, int dpi);

}  // namespace toolkit::dpi
