/*
 * Wraps a Win32 EDIT child of the paint window in a label control. DoInit creates the child once
 * the control has a manager with a window, using the stored text, the font and the attribute
 * flags. SetPos, SetInternVisible, SetEnabled and DpiChanged then keep the child in step with the
 * control. m_sText holds the text until the child exists; after that GetText reads the child
 * itself. PaintBkImage samples the painted background under the field, and OnCtlColor answers with
 * that colour, so the child blends into the picture.
 */
#include "toolkit/rich_edit.h"

#include <oleacc.h>

#include "toolkit/attribute_table.h"
#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/paint_manager.h"
#include "toolkit/render.h"
#include "toolkit/resources.h"
#include "toolkit/text.h"
#include "toolkit/ui_trace.h"

namespace toolkit {

CRichEditUI::CRichEditUI() = default;

CRichEditUI::~CRichEditUI() {
  // Normally the edit window went with its parent window already.
  if (m_hEdit && IsWindow(m_hEdit)) DestroyWindow(m_hEdit);
}

const char* CRichEditUI::GetClass() const { return "RichEdit"; }

std::string CRichEditUI::GetText() const {
  // Typing never updates m_sText, so once the window exists its own text is the only current
  // value.
  if (!m_hEdit) return m_sText;
  int length = GetWindowTextLengthW(m_hEdit);
  // One extra character leaves room for the terminator; the string is then cut to what was copied,
  // or emptied when the copy fails.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int copied = GetWindowTextW(m_hEdit, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return WideToUtf8(text);
}

void CRichEditUI::SetText(const std::string& text) {
  if (!m_sName.empty()) UiTrace("text", m_sName, text);
  // Kept even when the window exists, so a later DoInit, or GetText before creation, sees the
  // latest value.
  m_sText = text;
  if (m_hEdit) SetWindowTextW(m_hEdit, Utf8ToWide(text).c_str());
  if (m_pManager) m_pManager->NotifyAccessible(EVENT_OBJECT_VALUECHANGE, this);
}

long CRichEditUI::GetAccessibleRole() const { return ROLE_SYSTEM_TEXT; }

std::string CRichEditUI::GetAccessibleName() const {
  if (!m_sAccessibleName.empty()) return m_sAccessibleName;
  auto* row = dynamic_cast<CContainerUI*>(m_pParent);
  if (!row) return std::string();
  // Walks the earlier siblings backwards, so the nearest preceding label wins. Buttons and other
  // edits are skipped. In a row [Label "Path: ", Button, this], the name is "Path".
  for (int i = row->GetItemIndex(const_cast<CRichEditUI*>(this)) - 1; i >= 0; --i) {
    auto* label = dynamic_cast<CLabelUI*>(row->GetItemAt(i));
    if (!label || dynamic_cast<CButtonUI*>(label) || dynamic_cast<CRichEditUI*>(label)) continue;
    std::string text = label->GetAccessibleName();
    // "Chemin d'Installation: " reads as "Chemin d'Installation".
    while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
    if (!text.empty()) return text;
  }
  return std::string();
}

void CRichEditUI::SetEnabled(bool enable) {
  CLabelUI::SetEnabled(enable);
  if (m_hEdit) EnableWindow(m_hEdit, enable);
}

AttributeResult CRichEditUI::SetAttribute(const std::string& name, const std::string& value) {
  static const AttributeSetter<CRichEditUI> kAttributes[] = {
      {"inset", [](CRichEditUI& c, const std::string& v) { return ParseRect(v, &c.m_rcInset); }},
      {"autohscroll", [](CRichEditUI& c, const std::string& v) { return ParseBool(v, &c.m_bAutoHScroll); }},
      {"multiline", [](CRichEditUI& c, const std::string& v) { return ParseBool(v, &c.m_bMultiLine); }},
      {"wantreturn", [](CRichEditUI& c, const std::string& v) { return ParseBool(v, &c.m_bWantReturn); }},
      // Ctrl+Return and the field's own border play no part in a single-line
      // field drawn over its background picture; the values are checked only.
      {"wantctrlreturn", [](CRichEditUI&, const std::string& v) {
         bool b;
         return ParseBool(v, &b);
       }},
      {"bordervisible", [](CRichEditUI&, const std::string& v) {
         bool b;
         return ParseBool(v, &b);
       }},
  };
  AttributeResult result = ApplyAttribute(kAttributes, *this, name, value);
  // Names the table does not know, such as "text", fall through to CLabelUI; a value the table
  // rejects is not passed on.
  return result == AttributeResult::Unknown ? CLabelUI::SetAttribute(name, value) : result;
}

RECT CRichEditUI::EditRect() const {
  // The inset is given in form pixels, so each side is scaled before it is taken off m_rcItem.
  return RECT{m_rcItem.left + Scale(m_rcInset.left), m_rcItem.top + Scale(m_rcInset.top),
              m_rcItem.right - Scale(m_rcInset.right), m_rcItem.bottom - Scale(m_rcInset.bottom)};
}

void CRichEditUI::DoInit() {
  // Styles are read from the attributes only here, so attributes set after creation do not change
  // the window.
  if (m_hEdit || !m_pManager || !m_pManager->GetPaintWindow()) return;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | ES_LEFT;
  if (m_bAutoHScroll) style |= ES_AUTOHSCROLL;
  if (m_bMultiLine) style |= ES_MULTILINE | (m_bWantReturn ? ES_WANTRETURN : 0);
  if (!IsEnabled()) style |= WS_DISABLED;
  RECT rc = EditRect();
  m_hEdit = CreateWindowExW(0, L"EDIT", Utf8ToWide(m_sText).c_str(), style, rc.left, rc.top, rc.right - rc.left,
                            rc.bottom - rc.top, m_pManager->GetPaintWindow(), nullptr, resources::Instance(), nullptr);
  if (!m_hEdit) return;
  SendMessageW(m_hEdit, WM_SETFONT, reinterpret_cast<WPARAM>(m_pManager->GetFont(m_iFont)), FALSE);
  // Zero margins make the text start exactly at the inset edge.
  SendMessageW(m_hEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  // SW_SHOWNA shows the field without taking activation from the window.
  if (m_bShown && IsVisible()) ShowWindow(m_hEdit, SW_SHOWNA);
}

void CRichEditUI::SetPos(const RECT& rc) {
  CLabelUI::SetPos(rc);
  if (!m_hEdit) return;
  RECT er = EditRect();
  SetWindowPos(m_hEdit, nullptr, er.left, er.top, er.right - er.left, er.bottom - er.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CRichEditUI::DpiChanged() {
  // The edit window draws with the font it was given: it gets the one made
  // at the new scale (the old one is freed after this).
  if (m_hEdit && m_pManager) {
    SendMessageW(m_hEdit, WM_SETFONT, reinterpret_cast<WPARAM>(m_pManager->GetFont(m_iFont)), TRUE);
  }
}

void CRichEditUI::SetInternVisible(bool shown) {
  // Recorded even before the window exists, so DoInit can honour it.
  m_bShown = shown;
  if (m_hEdit) ShowWindow(m_hEdit, shown ? SW_SHOWNA : SW_HIDE);
}

void CRichEditUI::PaintBkImage(HDC hDC) {
  CLabelUI::PaintBkImage(hDC);
  // The edit window is filled with the colour the background shows in its
  // middle, so that it sits on the picture without a visible box.
  RECT er = EditRect();
  if (er.right <= er.left || er.bottom <= er.top) return;
  // The label has already painted the background, so this pixel is the picture under the field's
  // middle.
  COLORREF under = GetPixel(hDC, (er.left + er.right) / 2, (er.top + er.bottom) / 2);
  if (under == CLR_INVALID || under == m_crBackground) return;
  m_crBackground = under;
  // Dropping the brush makes OnCtlColor build one in the new colour; the invalidation makes the
  // child repaint with it.
  m_brush.reset();
  if (m_hEdit) InvalidateRect(m_hEdit, nullptr, TRUE);
}

HBRUSH CRichEditUI::OnCtlColor(HDC hDC) {
  ::SetTextColor(hDC, render::ToColorRef(m_dwTextColor));
  ::SetBkColor(hDC, m_crBackground);
  // The brush is created lazily and stays owned by m_brush; callers must not free the returned
  // handle.
  if (!m_brush) m_brush.reset(CreateSolidBrush(m_crBackground));
  return m_brush.unsafe_get();
}

}  // namespace toolkit
