/*
 * Labels read their text attributes from the skin and draw their text with the window's font. The
 * alignment helpers change one axis of the DT_ flags at a time. PaintText picks the colour from
 * the enabled state, then DrawLabelText insets the item rectangle by the scaled padding. CTextUI
 * differs only in starting at the top left with wrapping on.
 */
#include "toolkit/label.h"

#include <oleacc.h>

#include "toolkit/attribute_table.h"
#include "toolkit/paint_manager.h"
#include "toolkit/render.h"

namespace toolkit {
namespace {

// Masks of each axis's DT_ flags. Clearing the mask before setting one value keeps the alignments
// exclusive; since DT_LEFT and DT_TOP are zero, "left" and "top" work by clearing alone.
constexpr UINT kHorizontal = DT_LEFT | DT_CENTER | DT_RIGHT;
constexpr UINT kVertical = DT_TOP | DT_VCENTER | DT_BOTTOM;

// An unknown value returns false and leaves the style unchanged.
bool SetAlign(UINT& style, const std::string& v) {
  UINT h;
  if (v == "left") h = DT_LEFT;
  else if (v == "center") h = DT_CENTER;
  else if (v == "right") h = DT_RIGHT;
  else return false;
  style = (style & ~kHorizontal) | h;
  return true;
}

bool SetVAlign(UINT& style, const std::string& v) {
  UINT vert;
  if (v == "top") vert = DT_TOP;
  else if (v == "center" || v == "vcenter") vert = DT_VCENTER;
  else if (v == "bottom") vert = DT_BOTTOM;
  else return false;
  style = (style & ~kVertical) | vert;
  return true;
}

}  // namespace

CLabelUI::CLabelUI() : m_uTextStyle(DT_LEFT | DT_VCENTER) {}

const char* CLabelUI::GetClass() const { return "Label"; }

CTextUI::CTextUI() {
  m_uTextStyle = DT_LEFT | DT_TOP;
  m_bWrap = true;
}

const char* CTextUI::GetClass() const { return "Text"; }

void CLabelUI::SetText(const std::string& text) { CControlUI::SetText(text); }

long CLabelUI::GetAccessibleRole() const { return ROLE_SYSTEM_STATICTEXT; }

AttributeResult CLabelUI::SetAttribute(const std::string& name, const std::string& value) {
  static const AttributeSetter<CLabelUI> kAttributes[] = {
      {"font", [](CLabelUI& c, const std::string& v) { return ParseInt(v, &c.m_iFont); }},
      {"textcolor", [](CLabelUI& c, const std::string& v) { return ParseColor(v, &c.m_dwTextColor); }},
      {"disabledtextcolor", [](CLabelUI& c, const std::string& v) { return ParseColor(v, &c.m_dwDisabledTextColor); }},
      {"textpadding", [](CLabelUI& c, const std::string& v) { return ParseRect(v, &c.m_rcTextPadding); }},
      {"align", [](CLabelUI& c, const std::string& v) { return SetAlign(c.m_uTextStyle, v); }},
      {"valign", [](CLabelUI& c, const std::string& v) { return SetVAlign(c.m_uTextStyle, v); }},
      {"showhtml", [](CLabelUI& c, const std::string& v) { return ParseBool(v, &c.m_bShowHtml); }},
  };
  // Names absent from the table come back Unknown and go on to CControlUI's attributes.
  AttributeResult result = ApplyAttribute(kAttributes, *this, name, value);
  return result == AttributeResult::Unknown ? CControlUI::SetAttribute(name, value) : result;
}

void CLabelUI::PaintText(HDC hDC) {
  DWORD color = m_dwTextColor;
  // A disabled colour of 0 counts as unset, so a disabled label then keeps its normal colour.
  if (!IsEnabled() && m_dwDisabledTextColor != 0) color = m_dwDisabledTextColor;
  DrawLabelText(hDC, m_sText, color);
}

void CLabelUI::DrawLabelText(HDC hDC, const std::string& text, DWORD color) const {
  // The manager supplies the font, so without one nothing is drawn.
  if (text.empty() || !m_pManager) return;
  RECT rc{m_rcItem.left + Scale(m_rcTextPadding.left), m_rcItem.top + Scale(m_rcTextPadding.top),
          m_rcItem.right - Scale(m_rcTextPadding.right), m_rcItem.bottom - Scale(m_rcTextPadding.bottom)};
  render::TextStyle style;
  style.align = m_uTextStyle;
  style.wrap = m_bWrap;
  style.markup = m_bShowHtml;
  render::DrawText(hDC, rc, text, m_pManager->GetFont(m_iFont), color, style);
}

}  // namespace toolkit
