/*
 * Implements the state every control shares: text, visibility, enabled flag, background, rectangle
 * and layout hints. The setters record a trace for named controls, return early when nothing
 * changes, then ask the paint manager for a repaint or relayout and tell accessibility clients.
 * The parent's layout writes the rectangle through SetPos, while GetPos runs any pending layout
 * before answering. Attributes from a form go through a static name table. Painting draws the
 * layers in a fixed order, so a later layer covers an earlier one.
 */
#include "toolkit/control.h"

#include "toolkit/attribute_table.h"
#include "toolkit/dpi.h"
#include "toolkit/markup.h"
#include "toolkit/paint_manager.h"
#include "toolkit/render.h"
#include "toolkit/resources.h"
#include "toolkit/text.h"
#include "toolkit/ui_trace.h"

namespace toolkit {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // Lets the manager drop whatever it holds for this control before the pointer dangles.
  if (m_pManager) m_pManager->ReleaseControl(this);
}

const char* CControlUI::GetClass() const { return "Control"; }

std::string CControlUI::GetText() const { return m_sText; }

void CControlUI::SetText(const std::string& text) {
  // The trace is recorded before the equality check. The name-change notice is sent only while the
  // accessible name is derived from the text.
  if (!m_sName.empty()) UiTrace("text", m_sName, text);
  if (m_sText == text) return;
  m_sText = text;
  Invalidate();
  if (m_pManager && m_sAccessibleName.empty()) m_pManager->NotifyAccessible(EVENT_OBJECT_NAMECHANGE, this);
}

void CControlUI::SetAccessibleName(const std::string& name) {
  m_sAccessibleName = name;
  if (m_pManager) m_pManager->NotifyAccessible(EVENT_OBJECT_NAMECHANGE, this);
}

std::string CControlUI::GetAccessibleName() const {
  if (!m_sAccessibleName.empty()) return m_sAccessibleName;
  // Markup is stripped in UTF-16, then converted back to UTF-8.
  return WideToUtf8(markup::Strip(Utf8ToWide(GetText())));
}

void CControlUI::SetVisible(bool visible) {
  if (!m_sName.empty()) UiTrace("visible", m_sName, visible ? "1" : "0");
  if (m_bVisible == visible) return;
  m_bVisible = visible;
  // A hidden control is released by the manager. The children then learn at once whether the whole
  // ancestor chain is still visible.
  if (!visible && m_pManager) m_pManager->ReleaseControl(this);
  // Child windows (the edit field) follow at once, not at the next layout.
  SetInternVisible(IsShown());
  NeedUpdate();
  if (m_pManager) m_pManager->NotifyAccessible(visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, this);
}

bool CControlUI::IsShown() const {
  // A control without a parent depends on its own flag alone.
  for (const CControlUI* c = this; c; c = c->m_pParent) {
    if (!c->m_bVisible) return false;
  }
  return true;
}

void CControlUI::SetEnabled(bool enable) {
  if (!m_sName.empty()) UiTrace("enabled", m_sName, enable ? "1" : "0");
  if (m_bEnabled == enable) return;
  m_bEnabled = enable;
  // Disabled, it is no longer hot or pushed, but it keeps the keyboard focus.
  if (!enable && m_pManager) m_pManager->ReleaseControl(this, true);
  Invalidate();
  if (m_pManager) m_pManager->NotifyAccessible(EVENT_OBJECT_STATECHANGE, this);
}

bool CControlUI::SetBkImage(const std::string& description) {
  if (!m_sName.empty()) UiTrace("bkimage", m_sName, description);
  ImageDescription parsed;
  // A malformed description leaves the old picture and text untouched.
  if (!ParseImageDescription(description, &parsed)) return false;
  // A picture replaced at run time (the slideshow) need not stay decoded: a
  // 656 x 325 picture is 850 KB of the installer's working set. Another user
  // of the same file just decodes it again.
  if (!m_bkImage.file.empty() && m_bkImage.file != parsed.file) {
    resources::ForgetImage(m_bkImage.file);
  }
  m_sBkImage = description;
  m_bkImage = parsed;
  Invalidate();
  return true;
}

void CControlUI::ForgetPictures() { resources::ForgetImage(m_bkImage.file); }

void CControlUI::SetBkColor(DWORD argb) {
  m_dwBkColor = argb;
  Invalidate();
}

// This can trigger a whole-window layout. Code running inside a layout can use GetLastPos to avoid
// that.
const RECT& CControlUI::GetPos() const {
  if (m_pManager) m_pManager->UpdateLayout();
  return m_rcItem;
}

void CControlUI::SetPos(const RECT& rc) {
  if (EqualRect(&rc, &m_rcItem)) return;
  // Both the vacated rectangle and the new one are repainted.
  Invalidate();
  m_rcItem = rc;
  Invalidate();
}

int CControlUI::GetDpi() const { return m_pManager ? m_pManager->GetDpi() : dpi::kBase; }

int CControlUI::Scale(int value) const { return dpi::Scale(value, GetDpi()); }

void CControlUI::SetFixedWidth(int cx) {
  // Negative sizes clamp to 0, so width="-5" stores 0.
  m_cxyFixed.cx = cx < 0 ? 0 : cx;
  NeedUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  m_cxyFixed.cy = cy < 0 ? 0 : cy;
  NeedUpdate();
}

void CControlUI::SetPadding(const RECT& rc) {
  m_rcPadding = rc;
  NeedUpdate();
}

// Float, pos, mouse, bkcolor and bordercolor write their fields directly, with no repaint or
// relayout requested.
AttributeResult CControlUI::SetAttribute(const std::string& name, const std::string& value) {
  static const AttributeSetter<CControlUI> kAttributes[] = {
      {"name", [](CControlUI& c, const std::string& v) { c.SetName(v); return true; }},
      {"text", [](CControlUI& c, const std::string& v) { c.SetText(v); return true; }},
      {"width", [](CControlUI& c, const std::string& v) {
         int n;
         if (!ParseInt(v, &n)) return false;
         c.SetFixedWidth(n);
         return true;
       }},
      {"height", [](CControlUI& c, const std::string& v) {
         int n;
         if (!ParseInt(v, &n)) return false;
         c.SetFixedHeight(n);
         return true;
       }},
      {"padding", [](CControlUI& c, const std::string& v) {
         RECT rc;
         if (!ParseRect(v, &rc)) return false;
         c.SetPadding(rc);
         return true;
       }},
      {"float", [](CControlUI& c, const std::string& v) { return ParseBool(v, &c.m_bFloat); }},
      {"pos", [](CControlUI& c, const std::string& v) { return ParseRect(v, &c.m_rcFloatPos); }},
      {"visible", [](CControlUI& c, const std::string& v) {
         bool b;
         if (!ParseBool(v, &b)) return false;
         c.SetVisible(b);
         return true;
       }},
      {"enabled", [](CControlUI& c, const std::string& v) {
         bool b;
         if (!ParseBool(v, &b)) return false;
         c.SetEnabled(b);
         return true;
       }},
      {"mouse", [](CControlUI& c, const std::string& v) { return ParseBool(v, &c.m_bMouseEnabled); }},
      {"bkcolor", [](CControlUI& c, const std::string& v) { return ParseColor(v, &c.m_dwBkColor); }},
      {"bkimage", [](CControlUI& c, const std::string& v) { return c.SetBkImage(v); }},
      {"bordercolor", [](CControlUI& c, const std::string& v) { return ParseColor(v, &c.m_dwBorderColor); }},
      {"bordersize", [](CControlUI& c, const std::string& v) {
         // One width for every edge; four values (l,t,r,b) must be equal.
         RECT rc;
         if (!ParseRect(v, &rc)) return false;
         // The value "2" gives 2, as does "2,2,2,2". The value "1,2,1,2" is rejected, and a
         // negative width clamps to 0. Only rc.left is stored.
         bool single = v.find(',') == std::string::npos;
         if (!single && !(rc.left == rc.top && rc.top == rc.right && rc.right == rc.bottom)) return false;
         c.m_nBorderSize = rc.left < 0 ? 0 : rc.left;
         return true;
       }},
  };
  return ApplyAttribute(kAttributes, *this, name, value);
}

// Containers override this to search their children as well.
CControlUI* CControlUI::FindControl(const std::string& name) { return m_sName == name ? this : nullptr; }

CControlUI* CControlUI::FindControlAt(POINT pt) {
  // Unlike the container version, a leaf with mouse="false" is never hit.
  if (!m_bVisible || !m_bMouseEnabled || !PtInRect(&m_rcItem, pt)) return nullptr;
  return this;
}

void CControlUI::Invalidate() {
  // Skipped until the control has a manager and a non-empty width, as before its first layout.
  if (m_pManager && m_rcItem.right > m_rcItem.left) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
  if (m_pManager) m_pManager->NeedUpdate();
}

// Only stores the pointers. Containers override this to attach their children as well.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent) {
  m_pManager = pManager;
  m_pParent = pParent;
}

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT overlap;
  // Each layer draws into m_rcItem. rcPaint only decides whether to paint at all; the caller's
  // clip region limits the rest.
  if (!IntersectRect(&overlap, &rcPaint, &m_rcItem)) return;
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
}

void CControlUI::DoEvent(TEventUI& event) {
  // Plain controls let the wheel reach the container that scrolls.
  if (event.Type == UIEvent::ScrollWheel && m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::PaintBkColor(HDC hDC) { render::FillColor(hDC, m_rcItem, m_dwBkColor); }

void CControlUI::PaintBkImage(HDC hDC) { DrawImage(hDC, m_bkImage); }

void CControlUI::PaintBorder(HDC hDC) {
  // The border width is a form length, scaled to the window's DPI.
  render::DrawBorder(hDC, m_rcItem, Scale(m_nBorderSize), m_dwBorderColor);
}

bool CControlUI::DrawImage(HDC hDC, const ImageDescription& image) const {
  return render::DrawImage(hDC, m_rcItem, image, GetDpi());
}

}  // namespace toolkit
