#include "toolkit/layout.h"

#include <algorithm>

namespace toolkit::layout {
namespace {

// Lengths along the stacking axis ("main") and across it ("cross").
struct Axis {
  bool vertical;
  int MainStart(const RECT& r) const { return vertical ? r.top : r.left; }
  int MainEnd(const RECT& r) const { return vertical ? r.bottom : r.right; }
  int CrossStart(const RECT& r) const { return vertical ? r.left : r.top; }
  int CrossEnd(const RECT& r) const { return vertical ? r.right : r.bottom; }
  int MainSize(const Item& i) const { return vertical ? i.height : i.width; }
  int CrossSize(const Item& i) const { return vertical ? i.width : i.height; }
  RECT Make(int mainStart, int mainLen, int crossStart, int crossLen) const {
    return vertical ? RECT{crossStart, mainStart, crossStart + crossLen, mainStart + mainLen}
                    : RECT{mainStart, crossStart, mainStart + mainLen, crossStart + crossLen};
  }
};

RECT Floating(const RECT& container, const Item& item) {
  int w = item.width > 0 ? item.width : item.pos.right - item.pos.left;
  int h = item.height > 0 ? item.height : item.pos.bottom - item.pos.top;
  int x = container.left + item.pos.left;
  int y = container.top + item.pos.top;
  return RECT{x, y, x + std::max(w, 0), y + std::max(h, 0)};
}

}  // namespace

Result Arrange(const RECT& container, const RECT& inset, Direction direction, const std::vector<Item>& items,
               int scrollOffset) {
  Result result;
  result.rects.assign(items.size(), RECT{});
  RECT inner{container.left + inset.left, container.top + inset.top, container.right - inset.right,
             container.bottom - inset.bottom};

  if (direction == Direction::Stack) {
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (!it.visible) continue;
      if (it.floating) {
        result.rects[i] = Floating(container, it);
        continue;
      }
      int x = inner.left + it.padding.left;
      int y = inner.top + it.padding.top;
      int w = it.width > 0 ? it.width : std::max(0, static_cast<int>(inner.right - it.padding.right - x));
      int h = it.height > 0 ? it.height : std::max(0, static_cast<int>(inner.bottom - it.padding.bottom - y));
      result.rects[i] = RECT{x, y, x + w, y + h};
    }
    return result;
  }

  Axis axis{direction == Direction::Vertical};
  int fixedTotal = 0;
  int sharers = 0;
  for (const Item& it : items) {
    if (!it.visible || it.floating) continue;
    int before = axis.vertical ? it.padding.top : it.padding.left;
    int after = axis.vertical ? it.padding.bottom : it.padding.right;
    fixedTotal += before + after + std::max(axis.MainSize(it), 0);
    if (axis.MainSize(it) <= 0) ++sharers;
  }
  int available = axis.MainEnd(inner) - axis.MainStart(inner);
  int leftOver = std::max(0, available - fixedTotal);
  int share = sharers > 0 ? leftOver / sharers : 0;
  int extra = sharers > 0 ? leftOver - share * sharers : 0;  // given to the last sharer
  result.contentExtent = fixedTotal;

  int cursor = axis.MainStart(inner) - scrollOffset;
  int sharersSeen = 0;
  int crossAvailable = axis.CrossEnd(inner) - axis.CrossStart(inner);
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (!it.visible) continue;
    if (it.floating) {
      result.rects[i] = Floating(container, it);
      continue;
    }
    int before = axis.vertical ? it.padding.top : it.padding.left;
    int after = axis.vertical ? it.padding.bottom : it.padding.right;
    int crossBefore = axis.vertical ? it.padding.left : it.padding.top;
    int crossAfter = axis.vertical ? it.padding.right : it.padding.bottom;
    int len = axis.MainSize(it);
    if (len <= 0) {
      ++sharersSeen;
      len = share + (sharersSeen == sharers ? extra : 0);
    }
    int cross = axis.CrossSize(it) > 0 ? axis.CrossSize(it) : std::max(0, crossAvailable - crossBefore - crossAfter);
    cursor += before;
    result.rects[i] = axis.Make(cursor, len, axis.CrossStart(inner) + crossBefore, cross);
    cursor += len + after;
  }
  return result;
}

}  // namespace toolkit::layout
