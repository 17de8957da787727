// CRichEditUI: an editable single-line text field. The typing itself is done
// by a real Win32 EDIT child window that sits inside the control's rectangle,
// inset by the control's inset, over the control's background picture; the
// child follows the control's position and visibility.
#pragma once

#include "toolkit/gdi_owners.h"
#include "toolkit/label.h"

namespace toolkit {

class CRichEditUI : public CLabelUI {
 public:
  CRichEditUI();
  ~CRichEditUI() override;

  const char* GetClass() const override;

  // The field's text (UTF-8), read from and written to the edit window.
  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void SetEnabled(bool enable = true) override;

  // The edit window; nullptr until the control is attached to a window.
  HWND GetEditWindow() const { return m_hEdit; }
  // Answers WM_CTLCOLOREDIT for the edit window: text colour, background brush.
  HBRUSH OnCtlColor(HDC hDC);

  AttributeResult SetAttribute(const std::string& name, const std::string& value) override;
  bool IsFocusable() const override { return true; }
  // Editable text, its value the field's text; named by the program, else by
  // the label before it in its row (as Windows names an edit by its label).
  long GetAccessibleRole() const override;
  std::string GetAccessibleName() const override;
  std::string GetAccessibleValue() const override { return GetText(); }
  void DoInit() override;
  void SetPos(const RECT& rc) override;
  void SetInternVisible(bool shown) override;
  void DpiChanged() override;

 protected:
  void PaintBkImage(HDC hDC) override;
  void PaintText(HDC hDC) override { (void)hDC; }  // the edit window shows the text

 private:
  RECT EditRect() const;

  HWND m_hEdit = nullptr;
  RECT m_rcInset{};
  bool m_bAutoHScroll = true;
  bool m_bMultiLine = false;
  bool m_bWantReturn = false;
  bool m_bShown = true;
  COLORREF m_crBackground = RGB(255, 255, 255);
  ScopedBrush m_brush;
};

}  // namespace toolkit
