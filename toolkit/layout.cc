/*
 * Converts between device pixels and exact units, which are kSubunits parts of a form pixel at 96
 * dpi. Arrange places a container's items in exact units and rounds each rectangle to pixels only
 * at the end. It either stacks every item over the inner area or lines them up along one axis.
 * Along an axis, items with no size share the space left by fixed sizes and paddings. It returns
 * both the pixel and the exact rectangles, and a caller holding a container's exact rectangle can
 * pass it as exactContainer to skip the pixel round trip.
 */
#include "toolkit/layout.h"

#include <algorithm>

namespace toolkit::layout {
namespace {

constexpr int kBaseDpi = 96;

// a * b / c rounded to the nearest whole number, halves away from zero (as MulDiv).
LONG MulDivRound(long long a, long long b, long long c) {
  // Example: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3.
  long long n = a * b;
  long long half = c / 2;
  return static_cast<LONG>(n >= 0 ? (n + half) / c : -((-n + half) / c));
}

// At 144 dpi an exact length of 10 * kSubunits (ten form pixels) becomes 10 * 144 / 96 = 15
// pixels.
LONG ToPixel(LONG exact, int dpi) { return MulDivRound(exact, dpi, static_cast<long long>(kBaseDpi) * kSubunits); }
LONG FromPixel(LONG pixel, int dpi) { return MulDivRound(pixel, static_cast<long long>(kBaseDpi) * kSubunits, dpi); }

// Lengths along the stacking axis ("main") and across it ("cross").
struct Axis {
  bool vertical;
  LONG& MainStart(RECT& r) const { return vertical ? r.top : r.left; }
  LONG& MainEnd(RECT& r) const { return vertical ? r.bottom : r.right; }
  LONG& CrossStart(RECT& r) const { return vertical ? r.left : r.top; }
  LONG& CrossEnd(RECT& r) const { return vertical ? r.right : r.bottom; }
  int MainSize(const Item& i) const { return vertical ? i.height : i.width; }
  int CrossSize(const Item& i) const { return vertical ? i.width : i.height; }
  int Before(const RECT& padding) const { return vertical ? padding.top : padding.left; }
  int After(const RECT& padding) const { return vertical ? padding.bottom : padding.right; }
  int CrossBefore(const RECT& padding) const { return vertical ? padding.left : padding.top; }
  int CrossAfter(const RECT& padding) const { return vertical ? padding.right : padding.bottom; }
};

// Form pixels to exact units; no dpi takes part.
RECT Exact(const RECT& form) {
  return RECT{form.left * kSubunits, form.top * kSubunits, form.right * kSubunits, form.bottom * kSubunits};
}

}  // namespace

RECT ToPixels(const RECT& exact, int dpi) {
  return RECT{ToPixel(exact.left, dpi), ToPixel(exact.top, dpi), ToPixel(exact.right, dpi), ToPixel(exact.bottom, dpi)};
}

RECT FromPixels(const RECT& pixels, int dpi) {
  return RECT{FromPixel(pixels.left, dpi), FromPixel(pixels.top, dpi), FromPixel(pixels.right, dpi),
              FromPixel(pixels.bottom, dpi)};
}

// Example at 144 dpi: a 300-pixel width is 200 form pixels, and 200 gives back exactly 300, so the
// far edge becomes the start plus 200 whole form pixels. 301 pixels rounds to 201, which gives
// back 302, so the plain conversion stays. A result of -1 means no snap.
RECT ClientFromPixels(const RECT& client, int dpi) {
  RECT exact = FromPixels(client, dpi);
  auto snap = [dpi](LONG start, LONG end, LONG exactStart) {
    LONG form = MulDivRound(end - start, kBaseDpi, dpi);
    return MulDivRound(form, dpi, kBaseDpi) == end - start ? exactStart + form * kSubunits : -1;
  };
  if (LONG right = snap(client.left, client.right, exact.left); right >= 0) exact.right = right;
  if (LONG bottom = snap(client.top, client.bottom, exact.top); bottom >= 0) exact.bottom = bottom;
  return exact;
}

Result Arrange(const RECT& container, const RECT& inset, Direction direction, const std::vector<Item>& items,
               int scrollOffset, int dpi, const RECT* exactContainer) {
  const LONG u = kSubunits;
  RECT box = exactContainer ? *exactContainer : FromPixels(container, dpi);
  RECT pad = Exact(inset);
  RECT inner{box.left + pad.left, box.top + pad.top, box.right - pad.right, box.bottom - pad.bottom};

  Result result;
  // Hidden items are skipped below and keep these empty rectangles.
  result.rects.assign(items.size(), RECT{});
  result.exact.assign(items.size(), RECT{});
  auto place = [&](size_t i, const RECT& exact) {
    result.exact[i] = exact;
    result.rects[i] = ToPixels(exact, dpi);
  };
  // A floating item sits at its pos offset from the container's box, not the inset area. It takes
  // its width and height when positive, else pos's own extent, never below zero.
  auto floating = [&](size_t i) {
    const Item& it = items[i];
    LONG w = std::max(it.width > 0 ? it.width : static_cast<int>(it.pos.right - it.pos.left), 0);
    LONG h = std::max(it.height > 0 ? it.height : static_cast<int>(it.pos.bottom - it.pos.top), 0);
    LONG x = box.left + it.pos.left * u, y = box.top + it.pos.top * u;
    place(i, RECT{x, y, x + w * u, y + h * u});
  };

  // Each visible item fills the inner area less its own padding unless it has a fixed size, so the
  // items overlap.
  if (direction == Direction::Stack) {
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (!it.visible) continue;
      if (it.floating) {
        floating(i);
        continue;
      }
      LONG x = inner.left + it.padding.left * u;
      LONG y = inner.top + it.padding.top * u;
      LONG w = it.width > 0 ? it.width * u : std::max(0L, inner.right - it.padding.right * u - x);
      LONG h = it.height > 0 ? it.height * u : std::max(0L, inner.bottom - it.padding.bottom * u - y);
      place(i, RECT{x, y, x + w, y + h});
    }
    return result;
  }

  Axis axis{direction == Direction::Vertical};
  LONG fixedTotal = 0;  // form length of the paddings and fixed sizes
  int sharers = 0;
  for (const Item& it : items) {
    if (!it.visible || it.floating) continue;
    fixedTotal += (axis.Before(it.padding) + axis.After(it.padding) + std::max(axis.MainSize(it), 0)) * u;
    // Items with a main size of zero or less share the leftover, though their paddings were
    // counted as fixed above.
    if (axis.MainSize(it) <= 0) ++sharers;
  }
  LONG available = axis.MainEnd(inner) - axis.MainStart(inner);
  LONG leftOver = std::max(0L, available - fixedTotal);
  // Whole form pixels to each sharer; the last one also takes what is left.
  LONG share = sharers > 0 ? leftOver / (sharers * u) * u : 0;
  // Example: a leftover of 7 * kSubunits with three sharers gives a share of 2 * kSubunits and an
  // extra of kSubunits, so the lengths are 2, 2 and 3 form pixels.
  LONG extra = sharers > 0 ? leftOver - share * sharers : 0;
  // Only fixed lengths and paddings count here, not the shared space.
  result.contentExtent = ToPixel(fixedTotal, dpi);

  // Scrolling moves every item back by the offset, converted from pixels.
  LONG cursor = axis.MainStart(inner) - FromPixel(scrollOffset, dpi);
  LONG crossAvailable = axis.CrossEnd(inner) - axis.CrossStart(inner);
  int sharersSeen = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (!it.visible) continue;
    if (it.floating) {
      floating(i);
      continue;
    }
    LONG len = axis.MainSize(it) * u;
    if (len <= 0) {
      ++sharersSeen;
      len = share + (sharersSeen == sharers ? extra : 0);
    }
    LONG crossBefore = axis.CrossBefore(it.padding) * u, crossAfter = axis.CrossAfter(it.padding) * u;
    // A cross size of zero or less fills the cross area less the padding on both sides.
    LONG cross = axis.CrossSize(it) > 0 ? axis.CrossSize(it) * u : std::max(0L, crossAvailable - crossBefore - crossAfter);
    cursor += axis.Before(it.padding) * u;
    RECT exact{};
    axis.MainStart(exact) = cursor;
    axis.MainEnd(exact) = cursor + len;
    axis.CrossStart(exact) = axis.CrossStart(inner) + crossBefore;
    axis.CrossEnd(exact) = axis.CrossStart(exact) + cross;
    place(i, exact);
    cursor += len + axis.After(it.padding) * u;
  }
  return result;
}

}  // namespace toolkit::layout
