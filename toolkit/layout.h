// Layout of a container's children as a pure function: from the container's
// rectangle, its inset and each child's size, padding, visibility and floating
// position to the children's rectangles. No window and no control is needed,
// so the rules are tested on their own.
//
// The container's rectangle is in pixels of the screen; the inset and the
// items' sizes, paddings and positions are form lengths (pixels at 96 DPI),
// scaled here to the window's DPI. An edge is placed at its whole form offset
// from the window's origin, scaled once, plus the pixels that shared space
// before it took: scaled and rounded piece by piece, or container by
// container, nested edges would drift. So an edge is never more than half a
// pixel from the form's geometry times the scale, however deep it lies.
#pragma once

#include <windows.h>

#include <vector>

namespace toolkit::layout {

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
  // Each item's top-left corner as a form offset from the window's origin
  // (what its own children are laid out from); the pixels that shared space
  // added are in its rectangle, not here.
  std::vector<POINT> formOrigins;
  int contentExtent = 0;    // stacked length of the children along the direction, paddings included, in pixels
};

// Vertical: each child starts below the previous one's bottom padding; a child
// without a height shares the height left over by the others (0 when none is
// left), a child without a width spans the inner width minus its paddings.
// Horizontal is the same with the axes swapped. scrollOffset (pixels) moves
// the stacked children up (Vertical) or left (Horizontal); floating children
// do not move. dpi is the window's scale (dpi::kBase: the form's own pixels);
// formOrigin is the container's own form origin (its Result entry from its
// parent; {0, 0} for the window's root).
Result Arrange(const RECT& container, const RECT& inset, Direction direction, const std::vector<Item>& items,
               int scrollOffset = 0, int dpi = 96, POINT formOrigin = {});

}  // namespace toolkit::layout
