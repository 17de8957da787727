/*
 * Implements the container controls, which own their children, keep them attached to the same
 * paint manager, and place them in SetPos through layout::Arrange. Manager attachment, visibility,
 * DPI changes and picture forgetting are passed down to every child, and to the scroll bar when
 * there is one. Children are painted in list order, so hit testing walks them from last to first:
 * the one drawn on top wins. With a vertical scroll bar, SetPos lays the children out once without
 * the bar and, when they overflow, again beside it at the current scroll offset. The tab layout
 * keeps exactly one page visible.
 */
#include "toolkit/container.h"

#include <algorithm>

#include "toolkit/attribute_table.h"
#include "toolkit/gdi_owners.h"
#include "toolkit/paint_manager.h"
#include "toolkit/resources.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/ui_trace.h"

namespace toolkit {

CContainerUI::CContainerUI() = default;
CContainerUI::~CContainerUI() = default;

const char* CContainerUI::GetClass() const { return "Container"; }
const char* CVerticalLayoutUI::GetClass() const { return "VerticalLayout"; }
const char* CHorizontalLayoutUI::GetClass() const { return "HorizontalLayout"; }
const char* CTabLayoutUI::GetClass() const { return "TabLayout"; }

// Null is ignored. The child is owned from here on and attached to this container's manager, with
// this container as its parent, before the relayout is requested.
void CContainerUI::Add(CControlUI* pControl) {
  if (!pControl) return;
  m_items.emplace_back(pControl);
  pControl->SetManager(m_pManager, this);
  NeedUpdate();
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_items[static_cast<size_t>(index)].get();
}

// Compares pointers against direct children only, so a grandchild gives -1.
int CContainerUI::GetItemIndex(CControlUI* pControl) const {
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].get() == pControl) return static_cast<int>(i);
  }
  return -1;
}

void CContainerUI::SetInset(const RECT& rc) {
  m_rcInset = rc;
  NeedUpdate();
}

// Enabling twice keeps the existing bar and its position. Disabling destroys it. Either way, the
// child area changes, so a relayout is requested.
void CContainerUI::EnableVerticalScrollBar(bool enable) {
  if (enable && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = std::make_unique<CScrollBarUI>();
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetManager(m_pManager, this);
  } else if (!enable) {
    m_pVerticalScrollBar.reset();
  }
  NeedUpdate();
}

int CContainerUI::GetScrollPos() const { return m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0; }
// The range is only set in SetPos, so the pending layout runs first to make it current.
// GetScrollPos does not do this.
int CContainerUI::GetScrollRange() const {
  if (m_pManager) m_pManager->UpdateLayout();
  return m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollRange() : 0;
}

// Relayout and repaint happen only when the bar reports a different position afterwards, so a
// repeated or refused position costs nothing.
void CContainerUI::SetScrollPos(int pos) {
  if (!m_pVerticalScrollBar) return;
  int before = m_pVerticalScrollBar->GetScrollPos();
  m_pVerticalScrollBar->SetScrollPos(pos);
  if (m_pVerticalScrollBar->GetScrollPos() != before) {
    NeedUpdate();
    Invalidate();
  }
}

void CContainerUI::ScrollBy(int delta) { SetScrollPos(GetScrollPos() + delta); }

// The container's own attributes are tried first. Only names unknown here fall through to
// CControlUI, so a BadValue is returned as it is.
AttributeResult CContainerUI::SetAttribute(const std::string& name, const std::string& value) {
  static const AttributeSetter<CContainerUI> kAttributes[] = {
      {"inset", [](CContainerUI& c, const std::string& v) {
         RECT rc;
         if (!ParseRect(v, &rc)) return false;
         c.SetInset(rc);
         return true;
       }},
      {"vscrollbar", [](CContainerUI& c, const std::string& v) {
         bool b;
         if (!ParseBool(v, &b)) return false;
         c.EnableVerticalScrollBar(b);
         return true;
       }},
      // The height of the separator by which a user could resize the layout;
      // no window of this toolkit can be resized, so it changes nothing.
      {"sepheight", [](CContainerUI&, const std::string& v) {
         int n;
         return ParseInt(v, &n);
       }},
  };
  AttributeResult result = ApplyAttribute(kAttributes, *this, name, value);
  return result == AttributeResult::Unknown ? CControlUI::SetAttribute(name, value) : result;
}

// Depth-first, with self before children in list order. With duplicate names, the first match in
// that order wins.
CControlUI* CContainerUI::FindControl(const std::string& name) {
  if (CControlUI* self = CControlUI::FindControl(name)) return self;
  for (auto& item : m_items) {
    if (CControlUI* found = item->FindControl(name)) return found;
  }
  return nullptr;
}

// Only the container's own visibility and rectangle gate the search, not its mouse flag. When no
// child takes the point, a container with mouse="false" gives nullptr, so the point falls through
// to its parent.
CControlUI* CContainerUI::FindControlAt(POINT pt) {
  if (!m_bVisible || !PtInRect(&m_rcItem, pt)) return nullptr;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    if (CControlUI* bar = m_pVerticalScrollBar->FindControlAt(pt)) return bar;
  }
  RECT area = GetChildArea();
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
    CControlUI* child = it->get();
    if (!child->IsVisible()) continue;
    // Floating children may lie anywhere in the container; stacked ones only
    // count where they are not scrolled out of view.
    if (!child->IsFloat() && !PtInRect(&area, pt)) continue;
    if (CControlUI* found = child->FindControlAt(pt)) return found;
  }
  return m_bMouseEnabled ? this : nullptr;
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent) {
  CControlUI::SetManager(pManager, pParent);
  for (auto& item : m_items) item->SetManager(pManager, this);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this);
}

void CContainerUI::SetInternVisible(bool shown) {
  m_bShown = shown;
  for (auto& item : m_items) item->SetInternVisible(shown && item->IsVisible());
}

void CContainerUI::DpiChanged() {
  for (auto& item : m_items) item->DpiChanged();
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->DpiChanged();
}

// Worked example at a scale that leaves lengths unchanged: an item from x=0 to 300, with a right
// inset of 8 and a visible 12-wide bar, gives area.right = 300 - 8 - 12 = 280.
RECT CContainerUI::GetChildArea() const {
  RECT area{m_rcItem.left + Scale(m_rcInset.left), m_rcItem.top + Scale(m_rcInset.top),
            m_rcItem.right - Scale(m_rcInset.right), m_rcItem.bottom - Scale(m_rcInset.bottom)};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    area.right -= Scale(m_pVerticalScrollBar->GetFixedWidth());
  }
  return area;
}

// The hints are gathered in child order, so result.rects[i] and result.exact[i] belong to
// m_items[i].
void CContainerUI::SetPos(const RECT& rc) {
  CControlUI::SetPos(rc);
  std::vector<layout::Item> items;
  items.reserve(m_items.size());
  for (auto& child : m_items) {
    layout::Item it;
    it.visible = child->IsVisible();
    it.floating = child->IsFloat();
    it.pos = child->GetFloatPos();
    it.width = child->GetFixedWidth();
    it.height = child->GetFixedHeight();
    it.padding = child->GetPadding();
    items.push_back(it);
  }

  int dpi = GetDpi();
  // The exact rectangle the parent's layout gave, unless the control was
  // placed by other means since.
  RECT exact = m_rcExact;
  RECT fromExact = layout::ToPixels(exact, dpi);
  // Reusing m_rcExact keeps the parent's sub-pixel precision. It is rebuilt from rc only when it
  // no longer converts to the pixels given.
  if (!EqualRect(&fromExact, &rc)) exact = layout::FromPixels(rc, dpi);
  layout::Result result;
  if (m_pVerticalScrollBar) {
    // First without the bar; when the children do not fit, again beside it.
    m_pVerticalScrollBar->SetNeeded(false);
    result = layout::Arrange(rc, m_rcInset, GetDirection(), items, 0, dpi, &exact);
    // Example at a scale that leaves lengths unchanged: a rect 320 high with insets of 10 gives
    // view = 300. A content extent of 500 then gives range = 200, so the bar is needed.
    int view = (rc.bottom - Scale(m_rcInset.bottom)) - (rc.top + Scale(m_rcInset.top));
    int range = std::max(0, result.contentExtent - view);
    if (range > 0) {
      m_pVerticalScrollBar->SetNeeded(true);
      int barForm = m_pVerticalScrollBar->GetFixedWidth();
      int barWidth = Scale(barForm);
      // The right inset is applied inside Arrange, so the children end at rc.right - inset.right -
      // barWidth, which is exactly barRect.left.
      RECT narrowed{rc.left, rc.top, rc.right - barWidth, rc.bottom};
      RECT narrowedExact = exact;
      // The exact rectangle is in form lengths times layout::kSubunits, so it is narrowed by the
      // unscaled bar width in those units.
      narrowedExact.right -= barForm * layout::kSubunits;
      m_pVerticalScrollBar->SetScrollRange(range, view);
      result = layout::Arrange(narrowed, m_rcInset, GetDirection(), items, m_pVerticalScrollBar->GetScrollPos(), dpi,
                               &narrowedExact);
      RECT barRect{rc.right - Scale(m_rcInset.right) - barWidth, rc.top + Scale(m_rcInset.top),
                   rc.right - Scale(m_rcInset.right), rc.bottom - Scale(m_rcInset.bottom)};
      m_pVerticalScrollBar->SetPos(barRect);
    } else {
      m_pVerticalScrollBar->SetScrollRange(0, view);
    }
  } else {
    result = layout::Arrange(rc, m_rcInset, GetDirection(), items, 0, dpi, &exact);
  }

  // Hidden children are still told their shown state, so they learn they are hidden. They keep
  // their previous rectangles.
  for (size_t i = 0; i < m_items.size(); ++i) {
    CControlUI* child = m_items[i].get();
    child->SetInternVisible(m_bShown && child->IsVisible());
    if (!child->IsVisible()) continue;
    child->SetExactPos(result.exact[i]);
    child->SetPos(result.rects[i]);
  }
}

// Painting is skipped when rcPaint misses the container.
void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT overlap;
  if (!IntersectRect(&overlap, &rcPaint, &m_rcItem)) return;
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  {
    RECT area = GetChildArea();
    RECT clip;
    ScopedSaveDc saved(hDC);
    if (IntersectRect(&clip, &overlap, &m_rcItem)) {
      IntersectClipRect(hDC, clip.left, clip.top, clip.right, clip.bottom);
      for (auto& child : m_items) {
        if (!child->IsVisible()) continue;
        RECT childRect = child->GetPos();
        RECT childOverlap;
        if (!IntersectRect(&childOverlap, &childRect, &overlap)) continue;
        // Floating children are clipped only to the container. Stacked ones are also cut at the
        // child area, so scrolled-out rows never draw over the inset or the scroll bar.
        if (!child->IsFloat()) {
          // Stacked children are cut at the inner edge (scrolled lines, the scroll bar).
          ScopedSaveDc inner(hDC);
          IntersectClipRect(hDC, area.left, area.top, area.right, area.bottom);
          child->DoPaint(hDC, childOverlap);
        } else {
          child->DoPaint(hDC, childOverlap);
        }
      }
    }
  }
  // The bar and the border are painted after the children, outside the block that narrowed the
  // clip, so they lie on top.
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(hDC, overlap);
  PaintBorder(hDC);
}

void CContainerUI::DoEvent(TEventUI& event) {
  // The wheel is taken only when there is something to scroll. Otherwise it goes to
  // CControlUI::DoEvent, which passes it on to the parent.
  if (event.Type == UIEvent::ScrollWheel && m_pVerticalScrollBar && GetScrollRange() > 0) {
    // Three lines per notch of the wheel.
    int lines = event.wheelDelta / WHEEL_DELTA;
    // Integer division drops partial notches: a high-resolution wheel's delta of 40 gives 0, which
    // becomes 1. A delta of 240 gives 2 lines, so the content scrolls by -6 line sizes, towards
    // the start.
    if (lines == 0) lines = event.wheelDelta > 0 ? 1 : -1;
    ScrollBy(-lines * 3 * m_pVerticalScrollBar->GetLineSize());
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::ForgetPictures() {
  CControlUI::ForgetPictures();
  // Recurses: each child container forgets its own children's pictures in turn.
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->ForgetPictures();
}

bool CTabLayoutUI::SelectItem(int index) {
  // The trace is recorded before the index check, so invalid requests appear in it too.
  if (!m_sName.empty()) UiTrace("select", m_sName, std::to_string(index));
  if (index < 0 || index >= GetCount()) return false;
  int previous = m_iCurSel;
  m_iCurSel = index;
  // Reselecting the current page reapplies visibility and returns true, but forgets nothing and
  // sends no notifications.
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
  // A page left behind need not keep its pictures decoded (a wizard moves
  // on and seldom comes back); coming back decodes them again.
  if (previous != index && previous >= 0 && previous < GetCount()) GetItemAt(previous)->ForgetPictures();
  NeedUpdate();
  // Accessibility clients read the window's controls again: another page shows.
  if (m_pManager && previous != index) m_pManager->NotifyAccessible(EVENT_OBJECT_REORDER, nullptr);
  if (m_pManager && previous != index) m_pManager->SendNotify(this, "tabselect", static_cast<WPARAM>(index), previous);
  return true;
}

void CTabLayoutUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent) {
  // The pages are known once the form is built: show the selected one only.
  if (m_iCurSel >= GetCount()) m_iCurSel = 0;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == m_iCurSel);
  CContainerUI::SetManager(pManager, pParent);
}

}  // namespace toolkit
