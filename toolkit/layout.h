// Layout of a container's children as a pure function: from the container's
// rectangle, its inset and each child's size, padding, visibility and floating
// position to the children's rectangles. No window and no control is needed,
// so the rules are tested on their own.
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
};

struct Result {
  std::vector<RECT> rects;  // one per item, in order; empty for hidden items
  int contentExtent = 0;    // stacked length of the children along the direction, paddings included
};

// Vertical: each child starts below the previous one's bottom padding; a child
// without a height shares the height left over by the others (0 when none is
// left), a child without a width spans the inner width minus its paddings.
// Horizontal is the same with the axes swapped. scrollOffset moves the stacked
// children up (Vertical) or left (Horizontal); floating children do not move.
Result Arrange(const RECT& container, const RECT& inset, Direction direction, const std::vector<Item>& items,
               int scrollOffset = 0);

}  // namespace toolkit::layout
