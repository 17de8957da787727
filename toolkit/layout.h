// Layout of a container's children as a pure function: from the container's
// rectangle, its inset and each child's size, padding, visibility and floating
// position to the children's rectangles. No window and no control is needed,
// so the rules are tested on their own.
//
// The inset and the items' sizes, paddings and positions are form lengths
// (pixels at 96 DPI). The layout is made in form lengths, exactly (in
// 1/kSubunits of a form pixel), and only its result is turned into pixels of
// the window's DPI, each edge rounded once. Rounded piece by piece or
// container by container, the edges would drift; so no edge is more than half
// a pixel from the form's geometry times the scale, however deep it lies. At
// 96 DPI every length is whole and the pixels are the form's own.
#pragma once

#include <windows.h>

#include <vector>

namespace toolkit::layout {

// Parts of a form pixel that exact rectangles count in.
inline constexpr int kSubunits = 64;

// A rectangle in pixels at dpi from an exact one (form lengths in
// 1/kSubunits), each edge rounded to the nearest pixel (halves away from
// zero), and back.
RECT ToPixels(const RECT& exact, int dpi);
RECT FromPixels(const RECT& pixels, int dpi);
// A window's client area as exact form lengths: a side that is a whole form
// length at that scale (the form's size, rounded to pixels) is that length,
// so that the window is laid out exactly as the form; any other side is what
// its pixels give.
RECT ClientFromPixels(const RECT& client, int dpi);

enum class Direction {
  Vertical,    // children stacked top to bottom
  Horizontal,  // children stacked left to right
  Stack,       // every child takes the whole inner area (the pages of a tab layout)
};

struct Item {
  bool visible = true;
  bool floating = false;  // placed at pos, outside the stacking
  RECT pos{};             // floating: rectangle relative to the container's top-left corner
  int width = 0;          // fixed width; 0: the child has none
  int height = 0;         // fixed height; 0: the child has none
  RECT padding{};         // space around the child: left, top, right, bottom
};  // all in form lengths

struct Result {
  std::vector<RECT> rects;  // one per item, in order, in pixels; empty for hidden items
  std::vector<RECT> exact;  // the same, exact (what the item's own children are laid out in)
  int contentExtent = 0;    // stacked length of the children along the direction, paddings included, in pixels
};

// Vertical: each child starts below the previous one's bottom padding; a child
// without a height shares the height left over by the others (whole form
// pixels each, what is left over after that going to the last one; nothing
// when none is left), a child without a width spans the inner width minus its
// paddings. Horizontal is the same with the axes swapped. scrollOffset
// (pixels) moves the stacked children up (Vertical) or left (Horizontal);
// floating children do not move. dpi is the window's scale (96: the form's
// own pixels). exactContainer is the container's exact rectangle (its entry
// in its parent's Result); without it, the one its pixels give.
Result Arrange(const RECT& container, const RECT& inset, Direction direction, const std::vector<Item>& items,
               int scrollOffset = 0, int dpi = 96, const RECT* exactContainer = nullptr);

}  // namespace toolkit::layout
