#include "toolkit/layout.h"

#include <algorithm>

#include "toolkit/dpi.h"

namespace toolkit::layout {
namespace {

// A position along one axis: whole pixels plus a form length that is scaled
// when the position is turned into a pixel.
struct Position {
  int pixels;
  int form;
};

// Lengths along the stacking axis ("main") and across it ("cross").
struct Axis {
  bool vertical;
  int MainEnd(const RECT& r) const { return vertical ? r.bottom : r.right; }
  int CrossEnd(const RECT& r) const { return vertical ? r.right : r.bottom; }
  int Main(const POINT& p) const { return vertical ? p.y : p.x; }
  int Cross(const POINT& p) const { return vertical ? p.x : p.y; }
  int MainSize(const Item& i) const { return vertical ? i.height : i.width; }
  int CrossSize(const Item& i) const { return vertical ? i.width : i.height; }
  int MainBefore(const RECT& r) const { return vertical ? r.top : r.left; }
  int MainAfter(const RECT& r) const { return vertical ? r.bottom : r.right; }
  int CrossBefore(const RECT& r) const { return vertical ? r.left : r.top; }
  int CrossAfter(const RECT& r) const { return vertical ? r.right : r.bottom; }
  RECT Make(int mainStart, int mainEnd, int crossStart, int crossEnd) const {
    return vertical ? RECT{crossStart, mainStart, crossEnd, mainEnd} : RECT{mainStart, crossStart, mainEnd, crossEnd};
  }
  POINT MakePoint(int main, int cross) const { return vertical ? POINT{cross, main} : POINT{main, cross}; }
};

}  // namespace

Result Arrange(const RECT& container, const RECT& inset, Direction direction, const std::vector<Item>& items,
               int scrollOffset, int dpi, POINT formOrigin) {
  auto S = [dpi](int v) { return dpi::Scale(v, dpi); };
  // The container's left edge is base.x + S(formOrigin.x), its top base.y + S(formOrigin.y).
  POINT base{container.left - S(formOrigin.x), container.top - S(formOrigin.y)};
  auto at = [&S](Position p) { return p.pixels + S(p.form); };

  Result result;
  result.rects.assign(items.size(), RECT{});
  result.formOrigins.assign(items.size(), POINT{});
  RECT innerEnd{0, 0, container.right - S(inset.right), container.bottom - S(inset.bottom)};

  auto floating = [&](size_t i) {
    const Item& it = items[i];
    int w = std::max(it.width > 0 ? it.width : static_cast<int>(it.pos.right - it.pos.left), 0);
    int h = std::max(it.height > 0 ? it.height : static_cast<int>(it.pos.bottom - it.pos.top), 0);
    POINT origin{formOrigin.x + it.pos.left, formOrigin.y + it.pos.top};
    result.formOrigins[i] = origin;
    result.rects[i] = RECT{at({base.x, origin.x}), at({base.y, origin.y}), at({base.x, origin.x + w}),
                           at({base.y, origin.y + h})};
  };

  if (direction == Direction::Stack) {
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (!it.visible) continue;
      if (it.floating) {
        floating(i);
        continue;
      }
      POINT origin{formOrigin.x + inset.left + it.padding.left, formOrigin.y + inset.top + it.padding.top};
      int x = at({base.x, origin.x});
      int y = at({base.y, origin.y});
      int right = it.width > 0 ? at({base.x, origin.x + it.width})
                               : std::max(x, static_cast<int>(innerEnd.right - S(it.padding.right)));
      int bottom = it.height > 0 ? at({base.y, origin.y + it.height})
                                 : std::max(y, static_cast<int>(innerEnd.bottom - S(it.padding.bottom)));
      result.formOrigins[i] = origin;
      result.rects[i] = RECT{x, y, right, bottom};
    }
    return result;
  }

  Axis axis{direction == Direction::Vertical};
  int fixedTotal = 0;  // form length of the paddings and fixed sizes
  int sharers = 0;
  for (const Item& it : items) {
    if (!it.visible || it.floating) continue;
    fixedTotal += axis.MainBefore(it.padding) + axis.MainAfter(it.padding) + std::max(axis.MainSize(it), 0);
    if (axis.MainSize(it) <= 0) ++sharers;
  }
  Position mainStart{axis.Main(base) - scrollOffset, axis.Main(formOrigin) + axis.MainBefore(inset)};
  int available = axis.MainEnd(innerEnd) - at({axis.Main(base), mainStart.form});
  int leftOver = std::max(0, available - S(fixedTotal));
  int share = sharers > 0 ? leftOver / sharers : 0;
  int extra = sharers > 0 ? leftOver - share * sharers : 0;  // given to the last sharer
  result.contentExtent = S(fixedTotal);

  // Each edge: the whole form length before it, scaled, plus the pixels the
  // sharers before it took.
  Position cursor = mainStart;
  int crossBase = axis.Cross(base);
  int crossOrigin = axis.Cross(formOrigin) + axis.CrossBefore(inset);
  int sharersSeen = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (!it.visible) continue;
    if (it.floating) {
      floating(i);
      continue;
    }
    cursor.form += axis.MainBefore(it.padding);
    Position start = cursor;
    if (axis.MainSize(it) > 0) {
      cursor.form += axis.MainSize(it);
    } else {
      ++sharersSeen;
      cursor.pixels += share + (sharersSeen == sharers ? extra : 0);
    }
    Position end = cursor;
    cursor.form += axis.MainAfter(it.padding);
    int cross0Form = crossOrigin + axis.CrossBefore(it.padding);
    int cross0 = at({crossBase, cross0Form});
    int cross1 = axis.CrossSize(it) > 0
                     ? at({crossBase, cross0Form + axis.CrossSize(it)})
                     : std::max(cross0, static_cast<int>(axis.CrossEnd(innerEnd) - S(axis.CrossAfter(it.padding))));
    result.rects[i] = axis.Make(at(start), at(end), cross0, cross1);
    result.formOrigins[i] = axis.MakePoint(start.form, cross0Form);
  }
  return result;
}

}  // namespace toolkit::layout
