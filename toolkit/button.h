// CButtonUI: a label that reacts to the mouse: a face (image and text colour)
// for the normal, hot (mouse over), pushed and disabled states, and a "click"
// notification when the left button is released over the button it went down on.
#pragma once

#include "toolkit/label.h"

namespace toolkit {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();

  const char* GetClass() const override;
  void SetEnabled(bool enable = true) override;
  void SetVisible(bool visible = true) override;

  bool IsHot() const { return m_bHot; }
  bool IsPushed() const { return m_bPushed; }

  bool IsFocusable() const override { return true; }
  // Sends "click", as a release of the mouse over it does, when it is shown and enabled.
  bool Activate() override;
  // A push button; a link when it is text alone, without any picture.
  long GetAccessibleRole() const override;
  std::string GetAccessibleAction() const override;

  AttributeResult SetAttribute(const std::string& name, const std::string& value) override;
  void DoEvent(TEventUI& event) override;
  void ForgetPictures() override;

 protected:
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 private:
  ImageDescription m_normalImage, m_hotImage, m_pushedImage, m_disabledImage;
  DWORD m_dwHotTextColor = 0;     // 0: the normal colour
  DWORD m_dwPushedTextColor = 0;  // 0: the hot colour
  bool m_bHot = false;
  bool m_bPushed = false;
};

}  // namespace toolkit
