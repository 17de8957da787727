#include "toolkit/render.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "toolkit/dpi.h"
#include "toolkit/gdi_owners.h"
#include "toolkit/markup.h"
#include "toolkit/resources.h"
#include "toolkit/text.h"

namespace toolkit::render {
namespace {

bool IsEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// A GDI+ surface over the DC, limited to the DC's current clip box (GDI+ on an
// HDC is not bound to follow GDI's clip region everywhere).
class Surface {
 public:
  explicit Surface(HDC hDC) : graphics_(hDC) {
    RECT box;
    if (GetClipBox(hDC, &box) != ERROR) {
      graphics_.SetClip(Gdiplus::Rect(box.left, box.top, box.right - box.left, box.bottom - box.top));
    }
    graphics_.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  }
  Gdiplus::Graphics& g() { return graphics_; }

 private:
  Gdiplus::Graphics graphics_;
};

// Draws the source part of the picture into the destination rectangle.
// resampled: the part is filtered to another size. Two things are then
// done differently:
// - A part of the picture (a nine-slice piece, a scroll bar's arrow) is drawn
//   from a copy of its own pixels: GDI+ filters a source rectangle with the
//   pixels around it, so a thumb's end would take on its neighbour's colour.
// - GDI+ under Wine leaves the first row or column of the destination
//   unpainted for many ratios (its float arithmetic lands a hair inside the
//   edge: measured in 479 of 840 draws); the part is drawn a 64th of a pixel
//   larger on every side, clipped to its rectangle, which changes nothing
//   visible anywhere else.
void DrawPart(Gdiplus::Graphics& g, Gdiplus::Bitmap* image, const Gdiplus::ImageAttributes& attrs, int dx, int dy,
              int dw, int dh, double sx, double sy, double sw, double sh, bool resampled) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  using Gdiplus::REAL;
  std::unique_ptr<Gdiplus::Bitmap> own;
  double bw = image->GetWidth(), bh = image->GetHeight();
  bool whole = sx <= 0 && sy <= 0 && sx + sw >= bw && sy + sh >= bh;
  if (resampled && !whole) {
    // The part's pixels, its edges on the nearest pixel boundaries of the picture.
    int x0 = static_cast<int>(std::lround(sx)), y0 = static_cast<int>(std::lround(sy));
    int x1 = static_cast<int>(std::min(std::lround(sx + sw), std::lround(bw)));
    int y1 = static_cast<int>(std::min(std::lround(sy + sh), std::lround(bh)));
    if (x1 <= x0 || y1 <= y0) return;
    own.reset(image->Clone(Gdiplus::Rect(x0, y0, x1 - x0, y1 - y0), PixelFormat32bppPARGB));
    if (!own || own->GetLastStatus() != Gdiplus::Ok) return;
    image = own.get();
    sx = sy = 0;
    sw = x1 - x0;
    sh = y1 - y0;
  }
  REAL bleed = resampled ? 1.0f / 64 : 0.0f;
  Gdiplus::Region outer;
  if (resampled) {
    g.GetClip(&outer);
    g.SetClip(Gdiplus::Rect(dx, dy, dw, dh), Gdiplus::CombineModeIntersect);
  }
  g.DrawImage(image,
              Gdiplus::RectF(static_cast<REAL>(dx) - bleed, static_cast<REAL>(dy) - bleed,
                             static_cast<REAL>(dw) + 2 * bleed, static_cast<REAL>(dh) + 2 * bleed),
              static_cast<REAL>(sx), static_cast<REAL>(sy), static_cast<REAL>(sw), static_cast<REAL>(sh),
              Gdiplus::UnitPixel, &attrs);
  if (resampled) g.SetClip(&outer);
}

HFONT StyledFont(HFONT base, const markup::Run& run, ScopedFont& owner) {
  if (!run.bold && !run.italic && !run.underline) return base;
  LOGFONTW lf{};
  if (!GetObjectW(base, sizeof lf, &lf)) return base;
  if (run.bold) lf.lfWeight = FW_BOLD;
  if (run.italic) lf.lfItalic = TRUE;
  if (run.underline) lf.lfUnderline = TRUE;
  owner.reset(CreateFontIndirectW(&lf));
  return owner ? owner.unsafe_get() : base;
}

// One line of runs with different styles, left to right; the run that no
// longer fits ends with an ellipsis and the rest is left out.
void DrawRunsOnOneLine(HDC hDC, const RECT& rc, const std::vector<markup::Run>& runs, HFONT font, DWORD argb,
                       UINT align) {
  struct Measured {
    const markup::Run* run;
    int width;
  };
  std::vector<Measured> measured;
  int total = 0;
  for (const markup::Run& run : runs) {
    if (run.text.empty()) continue;
    ScopedFont owner;
    ScopedSelect select(hDC, StyledFont(font, run, owner));
    SIZE size{};
    GetTextExtentPoint32W(hDC, run.text.c_str(), static_cast<int>(run.text.size()), &size);
    measured.push_back({&run, size.cx});
    total += size.cx;
  }
  int available = rc.right - rc.left;
  int x = rc.left;
  if (total < available) {
    if (align & DT_CENTER) x += (available - total) / 2;
    else if (align & DT_RIGHT) x += available - total;
  }
  UINT vertical = (align & DT_BOTTOM) ? DT_BOTTOM : (align & DT_TOP) ? DT_TOP : DT_VCENTER;
  for (const Measured& m : measured) {
    if (x >= rc.right) break;
    ScopedFont owner;
    ScopedSelect select(hDC, StyledFont(font, *m.run, owner));
    SetTextColor(hDC, ToColorRef(m.run->hasColor ? m.run->color : argb));
    RECT part{x, rc.top, std::min(static_cast<LONG>(x + m.width), rc.right), rc.bottom};
    std::wstring text = m.run->text;
    DrawTextW(hDC, text.data(), static_cast<int>(text.size()), &part,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | vertical);
    x += m.width;
  }
}

}  // namespace

void FillColor(HDC hDC, const RECT& rc, DWORD argb) {
  if ((argb >> 24) == 0 || IsEmpty(rc)) return;
  if ((argb >> 24) == 0xFF) {
    ScopedBrush brush(CreateSolidBrush(ToColorRef(argb)));
    FillRect(hDC, &rc, brush.unsafe_get());
    return;
  }
  if (!resources::EnsureGdiplus()) return;
  Surface surface(hDC);
  Gdiplus::SolidBrush brush{Gdiplus::Color(argb)};
  surface.g().FillRectangle(&brush, Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
}

void DrawBorder(HDC hDC, const RECT& rc, int size, DWORD argb) {
  if (size <= 0 || (argb >> 24) == 0) return;
  FillColor(hDC, RECT{rc.left, rc.top, rc.right, rc.top + size}, argb);
  FillColor(hDC, RECT{rc.left, rc.bottom - size, rc.right, rc.bottom}, argb);
  FillColor(hDC, RECT{rc.left, rc.top + size, rc.left + size, rc.bottom - size}, argb);
  FillColor(hDC, RECT{rc.right - size, rc.top + size, rc.right, rc.bottom - size}, argb);
}

void DrawFocusMark(HDC hDC, const RECT& control, int dpi) {
  constexpr DWORD kDark = 0xFF23303F, kLight = 0xFFFFFFFF;
  int light = dpi::Scale(1, dpi), outer = dpi::Scale(kFocusMarkMargin, dpi);
  RECT ring = control;
  InflateRect(&ring, outer, outer);
  DrawBorder(hDC, ring, outer - light, kDark);
  ring = control;
  InflateRect(&ring, light, light);
  DrawBorder(hDC, ring, light, kLight);
}

bool DrawImage(HDC hDC, const RECT& rcItem, const ImageDescription& image, int dpi, const RECT* rcClip) {
  if (image.file.empty()) return true;
  resources::ScaledImage picture = resources::ImageAt(image.file, dpi);
  if (!picture.bitmap) return false;
  RECT dest = rcItem;
  if (image.hasDest) {
    RECT d = dpi::Scale(image.dest, dpi);
    dest = RECT{rcItem.left + d.left, rcItem.top + d.top, rcItem.left + d.right, rcItem.top + d.bottom};
  }
  if (IsEmpty(dest)) return true;
  // Source and corners are lengths of the package's own picture (which a
  // larger drawing covers scaleX, scaleY times).
  int iw = static_cast<int>(std::lround(picture.bitmap->GetWidth() / picture.scaleX));
  int ih = static_cast<int>(std::lround(picture.bitmap->GetHeight() / picture.scaleY));
  RECT src{0, 0, iw, ih};
  if (image.hasSource) {
    src = RECT{std::max(0L, image.source.left), std::max(0L, image.source.top),
               std::min(static_cast<LONG>(iw), image.source.right), std::min(static_cast<LONG>(ih), image.source.bottom)};
    if (IsEmpty(src)) return true;
  }

  ScopedSaveDc saved(hDC);
  if (rcClip) IntersectClipRect(hDC, rcClip->left, rcClip->top, rcClip->right, rcClip->bottom);
  Surface surface(hDC);
  Gdiplus::Graphics& g = surface.g();
  // At 100 % the picture's pixels are copied as they are; at another scale it
  // is resampled, and a larger drawing is made smaller, with the best filter.
  bool asIs = dpi == dpi::kBase && picture.scaleX == 1.0 && picture.scaleY == 1.0;
  g.SetInterpolationMode(asIs ? Gdiplus::InterpolationModeNearestNeighbor : Gdiplus::InterpolationModeHighQualityBicubic);
  Gdiplus::ImageAttributes attrs;
  // Stretched parts sample only their own pixels, not the neighbours' edges.
  attrs.SetWrapMode(Gdiplus::WrapModeTileFlipXY);

  const double k = static_cast<double>(dpi) / dpi::kBase;
  const double kx = picture.scaleX, ky = picture.scaleY;
  const RECT& c = image.corner;
  int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  int sw = src.right - src.left, sh = src.bottom - src.top;
  if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
    DrawPart(g, picture.bitmap, attrs, dest.left, dest.top, dw, dh, src.left * kx, src.top * ky, sw * kx, sh * ky,
             !asIs);
    return true;
  }
  // Nine slices: the corners keep their (scaled) size, the edges stretch
  // along one axis and the middle along both. Corner lengths are counted in
  // the package picture's pixels, bounded by the source and the destination.
  double roomX = std::min<double>(sw, dw / k), roomY = std::min<double>(sh, dh / k);
  double cl = std::min<double>(c.left, roomX), cr = std::min<double>(c.right, roomX - cl);
  double ct = std::min<double>(c.top, roomY), cb = std::min<double>(c.bottom, roomY - ct);
  auto px = [k](double v) { return static_cast<int>(std::lround(v * k)); };
  const int dxs[3] = {static_cast<int>(dest.left), static_cast<int>(dest.left) + px(cl),
                      static_cast<int>(dest.right) - px(cr)};
  const int dws[3] = {px(cl), dw - px(cl) - px(cr), px(cr)};
  const int dys[3] = {static_cast<int>(dest.top), static_cast<int>(dest.top) + px(ct),
                      static_cast<int>(dest.bottom) - px(cb)};
  const int dhs[3] = {px(ct), dh - px(ct) - px(cb), px(cb)};
  const double sxs[3] = {src.left * kx, (src.left + cl) * kx, (src.right - cr) * kx};
  const double sws[3] = {cl * kx, (sw - cl - cr) * kx, cr * kx};
  const double sys[3] = {src.top * ky, (src.top + ct) * ky, (src.bottom - cb) * ky};
  const double shs[3] = {ct * ky, (sh - ct - cb) * ky, cb * ky};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      DrawPart(g, picture.bitmap, attrs, dxs[col], dys[row], dws[col], dhs[row], sxs[col], sys[row], sws[col],
               shs[row], !asIs);
    }
  }
  return true;
}

void DrawText(HDC hDC, const RECT& rc, const std::string& text, HFONT font, DWORD argb, const TextStyle& style) {
  if (text.empty() || IsEmpty(rc)) return;
  std::wstring wide = Utf8ToWide(text);
  ScopedSaveDc saved(hDC);
  SetBkMode(hDC, TRANSPARENT);
  SetTextColor(hDC, ToColorRef(argb));
  ScopedSelect select(hDC, font);

  if (style.markup) {
    std::vector<markup::Run> runs = markup::Parse(wide);
    bool plain = runs.size() == 1 && !runs[0].bold && !runs[0].italic && !runs[0].underline && !runs[0].hasColor &&
                 !runs[0].lineBreak;
    if (!plain && !style.wrap) {
      DrawRunsOnOneLine(hDC, rc, runs, font, argb, style.align);
      return;
    }
    // Wrapping text keeps the markup's words and line breaks, in one style.
    wide = markup::Strip(wide);
  }

  UINT horizontal = style.align & (DT_LEFT | DT_CENTER | DT_RIGHT);
  UINT vertical = (style.align & DT_BOTTOM) ? DT_BOTTOM : (style.align & DT_TOP) ? DT_TOP : DT_VCENTER;
  RECT box = rc;
  if (!style.wrap) {
    DrawTextW(hDC, wide.data(), static_cast<int>(wide.size()), &box,
              horizontal | vertical | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    return;
  }
  // DrawText centres only single lines: measure the block and place it.
  UINT flags = horizontal | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
  RECT measure = rc;
  DrawTextW(hDC, wide.data(), static_cast<int>(wide.size()), &measure, flags | DT_CALCRECT);
  int height = measure.bottom - measure.top;
  int room = rc.bottom - rc.top;
  if (height < room) {
    if (vertical == DT_VCENTER) box.top += (room - height) / 2;
    else if (vertical == DT_BOTTOM) box.top += room - height;
  }
  DrawTextW(hDC, wide.data(), static_cast<int>(wide.size()), &box, flags);
}

}  // namespace toolkit::render
