/*
 * The vertical scroll bar's geometry, painting and mouse handling. Each part's rectangle is worked
 * out again on every call from m_rcItem, the two show-button flags and the range, page and
 * position, so a change to any of these shows at the next paint or hit test. Clicks and thumb
 * drags never move the bar directly: they go through the owner container (ScrollBy, SetScrollPos),
 * and without an owner they do nothing. DoEvent records the hot and pushed parts, and PaintPart
 * uses them to choose each part's picture.
 */
#include "toolkit/scroll_bar.h"

#include <algorithm>

#include "toolkit/attribute_table.h"
#include "toolkit/container.h"
#include "toolkit/paint_manager.h"
#include "toolkit/render.h"

namespace toolkit {
namespace {

// GetThumbRect scales this to the display before use and still caps it at the track's length.
constexpr int kMinThumb = 12;  // form length: the thumb stays long enough to be grabbed

}  // namespace

CScrollBarUI::CScrollBarUI() {
  // A form width, checked by the skin test. The bar stays hidden until its container calls
  // SetNeeded.
  m_cxyFixed.cx = 8;
  m_bVisible = false;
}

const char* CScrollBarUI::GetClass() const { return "VScrollBar"; }

void CScrollBarUI::SetScrollRange(int range, int pageLength) {
  // Negative inputs become 0. The position is clamped again, so shrinking the range keeps the
  // thumb inside the track.
  m_nRange = std::max(0, range);
  m_nPage = std::max(0, pageLength);
  m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
  Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos) {
  // Out-of-range positions are clamped first, and an unchanged position skips the repaint.
  pos = std::clamp(pos, 0, m_nRange);
  if (pos == m_nScrollPos) return;
  m_nScrollPos = pos;
  Invalidate();
}

RECT CScrollBarUI::GetButton1Rect() const {
  int w = m_rcItem.right - m_rcItem.left;
  // A hidden button gives a zero-height rectangle at the edge, so the track starts at m_rcItem.top
  // and PaintPart skips the button.
  if (!m_bShowButton1) return RECT{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.top};
  return RECT{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.top + w};
}

RECT CScrollBarUI::GetButton2Rect() const {
  int w = m_rcItem.right - m_rcItem.left;
  if (!m_bShowButton2) return RECT{m_rcItem.left, m_rcItem.bottom, m_rcItem.right, m_rcItem.bottom};
  return RECT{m_rcItem.left, m_rcItem.bottom - w, m_rcItem.right, m_rcItem.bottom};
}

// The pixels the thumb's top can move. DoEvent divides a drag distance by this to get scroll
// units.
int CScrollBarUI::ThumbTravel() const {
  RECT thumb = GetThumbRect();
  int track = GetButton2Rect().top - GetButton1Rect().bottom;
  return std::max(0, track - static_cast<int>(thumb.bottom - thumb.top));
}

RECT CScrollBarUI::GetThumbRect() const {
  int top = GetButton1Rect().bottom, bottom = GetButton2Rect().top;
  int track = std::max(0, bottom - top);
  int total = m_nRange + m_nPage;
  // Example: track 200, page 100, range 300 gives total 400 and a length of 200*100/400 = 50. The
  // product is taken in long long. With a total of 0 the thumb fills the track.
  int len = total > 0 ? static_cast<int>(static_cast<long long>(track) * m_nPage / total) : track;
  len = std::min(track, std::max(len, Scale(kMinThumb)));
  int travel = track - len;
  // Continuing the example, travel is 150, and a position of 150 gives an offset of 150*150/300 =
  // 75. A range of 0 pins the thumb at the top.
  int offset = m_nRange > 0 ? static_cast<int>(static_cast<long long>(travel) * m_nScrollPos / m_nRange) : 0;
  return RECT{m_rcItem.left, top + offset, m_rcItem.right, top + offset + len};
}

CScrollBarUI::Part CScrollBarUI::HitTest(POINT pt) const {
  // Buttons are tested before the thumb, and whatever is left inside the bar counts as track.
  if (!PtInRect(&m_rcItem, pt)) return kNone;
  RECT r = GetButton1Rect();
  if (PtInRect(&r, pt)) return kButton1;
  r = GetButton2Rect();
  if (PtInRect(&r, pt)) return kButton2;
  r = GetThumbRect();
  if (PtInRect(&r, pt)) return kThumb;
  return kTrack;
}

AttributeResult CScrollBarUI::SetAttribute(const std::string& name, const std::string& value) {
  static const AttributeSetter<CScrollBarUI> kAttributes[] = {
      {"showbutton1", [](CScrollBarUI& c, const std::string& v) { return ParseBool(v, &c.m_bShowButton1); }},
      {"showbutton2", [](CScrollBarUI& c, const std::string& v) { return ParseBool(v, &c.m_bShowButton2); }},
      {"button1normalimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_button1.normal); }},
      {"button1hotimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_button1.hot); }},
      {"button1pushedimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_button1.pushed); }},
      {"button2normalimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_button2.normal); }},
      {"button2hotimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_button2.hot); }},
      {"button2pushedimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_button2.pushed); }},
      {"thumbnormalimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_thumb.normal); }},
      {"thumbhotimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_thumb.hot); }},
      {"thumbpushedimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_thumb.pushed); }},
      {"bknormalimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_track.normal); }},
      {"bkhotimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_track.hot); }},
      {"bkpushedimage", [](CScrollBarUI& c, const std::string& v) { return ParseImageDescription(v, &c.m_track.pushed); }},
  };
  AttributeResult result = ApplyAttribute(kAttributes, *this, name, value);
  // Only names this table lacks go to the base class. Any other result is returned as it is.
  return result == AttributeResult::Unknown ? CControlUI::SetAttribute(name, value) : result;
}

void CScrollBarUI::PaintPart(HDC hDC, const RECT& rc, const PartImages& images, Part part) const {
  if (rc.bottom <= rc.top) return;
  const ImageDescription* image = &images.normal;
  // The pushed picture is used only when one is set. A pushed part without one falls back to its
  // hot picture, then to its normal picture.
  if (m_pushed == part && !images.pushed.file.empty()) image = &images.pushed;
  else if ((m_hot == part || m_pushed == part) && !images.hot.file.empty()) image = &images.hot;
  // The part's rectangle is in pixels already: the picture fills it, unless
  // the form gave it a dest of its own (a form length within the bar).
  if (image->hasDest) DrawImage(hDC, *image);
  else render::DrawImage(hDC, rc, *image, GetDpi());
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT overlap;
  // The thumb is painted last so it lies over the track.
  if (!IntersectRect(&overlap, &rcPaint, &m_rcItem)) return;
  PaintBkColor(hDC);
  RECT track{m_rcItem.left, GetButton1Rect().bottom, m_rcItem.right, GetButton2Rect().top};
  PaintPart(hDC, track, m_track, kTrack);
  if (m_bShowButton1) PaintPart(hDC, GetButton1Rect(), m_button1, kButton1);
  if (m_bShowButton2) PaintPart(hDC, GetButton2Rect(), m_button2, kButton2);
  PaintPart(hDC, GetThumbRect(), m_thumb, kThumb);
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  auto scroll = [this](int delta) {
    if (m_pOwner) m_pOwner->ScrollBy(delta);
  };
  switch (event.Type) {
    case UIEvent::ButtonDown: {
      m_pushed = HitTest(event.ptMouse);
      RECT thumb = GetThumbRect();
      int line = GetLineSize();
      // The page step is the page less one line, but never below a line: a page of 300 with a line
      // of 16 steps 284.
      int page = std::max(line, m_nPage - line);
      if (m_pushed == kButton1) scroll(-line);
      else if (m_pushed == kButton2) scroll(line);
      else if (m_pushed == kTrack) scroll(event.ptMouse.y < thumb.top ? -page : page);
      else if (m_pushed == kThumb) {
        // The drag is measured from this anchor, so rounding does not build up across moves.
        m_ptDragStart = event.ptMouse;
        m_nDragStartPos = m_nScrollPos;
      }
      Invalidate();
      break;
    }
    case UIEvent::MouseMove:
      if (m_pushed == kThumb) {
        int travel = ThumbTravel();
        if (travel > 0 && m_pOwner) {
          long long moved = event.ptMouse.y - m_ptDragStart.y;
          // Example: travel 150, range 300 and a move of 25 pixels ask for 25*300/150 = 50 past
          // the starting position.
          m_pOwner->SetScrollPos(m_nDragStartPos + static_cast<int>(moved * m_nRange / travel));
        }
      } else {
        // Hot tracking pauses while the thumb is dragged.
        Part hot = HitTest(event.ptMouse);
        if (hot != m_hot) {
          m_hot = hot;
          Invalidate();
        }
      }
      break;
    case UIEvent::ButtonUp:
      // A release anywhere ends the press or the drag.
      m_pushed = kNone;
      m_hot = HitTest(event.ptMouse);
      Invalidate();
      break;
    case UIEvent::MouseEnter:
      m_hot = HitTest(event.ptMouse);
      Invalidate();
      break;
    case UIEvent::MouseLeave:
      m_hot = kNone;
      Invalidate();
      break;
    case UIEvent::ScrollWheel:
      // Wheel input is handled by the owner, which scrolls its content.
      if (m_pOwner) m_pOwner->DoEvent(event);
      break;
  }
}

}  // namespace toolkit
