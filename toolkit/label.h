// CLabelUI shows one line of text (cut with an ellipsis when it does not fit)
// or a picture; CTextUI is a label whose text wraps onto further lines.
#pragma once

#include "toolkit/control.h"

namespace toolkit {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();

  const char* GetClass() const override;
  void SetText(const std::string& text) override;

  void SetTextColor(DWORD argb) { m_dwTextColor = argb; Invalidate(); }
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetFont(int id) { m_iFont = id; Invalidate(); }
  int GetFont() const { return m_iFont; }
  const RECT& GetTextPadding() const { return m_rcTextPadding; }

  AttributeResult SetAttribute(const std::string& name, const std::string& value) override;
  // Static text.
  long GetAccessibleRole() const override;

 protected:
  void PaintText(HDC hDC) override;
  // Draws text in the rectangle with this label's font, alignment and markup.
  void DrawLabelText(HDC hDC, const std::string& text, DWORD color) const;

  int m_iFont = -1;  // -1: the window's default font
  DWORD m_dwTextColor = 0xFF000000;
  DWORD m_dwDisabledTextColor = 0;  // 0: the normal colour
  RECT m_rcTextPadding{};
  UINT m_uTextStyle;  // DT_ alignment flags
  bool m_bShowHtml = false;
  bool m_bWrap = false;
};

class CTextUI : public CLabelUI {
 public:
  CTextUI();
  const char* GetClass() const override;
};

}  // namespace toolkit
