// CScrollBarUI: the vertical scroll bar of a scrolling container: an arrow
// button at each end, a track and a thumb whose length shows how much of the
// content is in view. Clicks on the arrows scroll by a step, clicks on the
// track by a page, and the thumb can be dragged.
#pragma once

#include "toolkit/control.h"

namespace toolkit {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();

  // Element name of its Default ("VScrollBar").
  const char* GetClass() const override;

  void SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }
  // Shown by its container's layout only while the content does not fit
  // (unlike SetVisible, this keeps a drag of the thumb going).
  void SetNeeded(bool needed) { m_bVisible = needed; }
  // The content range: the largest scroll offset, and the length in view.
  void SetScrollRange(int range, int pageLength);
  int GetScrollRange() const { return m_nRange; }
  void SetScrollPos(int pos);
  int GetScrollPos() const { return m_nScrollPos; }
  // Pixels scrolled by an arrow click (a form length, scaled).
  int GetLineSize() const { return Scale(m_nLineSize); }

  // Parts of the bar in client coordinates, for painting and tests.
  RECT GetButton1Rect() const;
  RECT GetButton2Rect() const;
  RECT GetThumbRect() const;

  AttributeResult SetAttribute(const std::string& name, const std::string& value) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DoEvent(TEventUI& event) override;

 private:
  enum Part { kNone, kButton1, kButton2, kThumb, kTrack };
  Part HitTest(POINT pt) const;
  int ThumbTravel() const;
  // Images of one part: normal, hot, pushed.
  struct PartImages {
    ImageDescription normal, hot, pushed;
  };
  void PaintPart(HDC hDC, const RECT& rc, const PartImages& images, Part part) const;

  CContainerUI* m_pOwner = nullptr;
  int m_nRange = 0;
  int m_nPage = 0;
  int m_nScrollPos = 0;
  int m_nLineSize = 16;
  bool m_bShowButton1 = true;
  bool m_bShowButton2 = true;
  PartImages m_button1, m_button2, m_thumb, m_track;
  Part m_hot = kNone;
  Part m_pushed = kNone;
  POINT m_ptDragStart{};
  int m_nDragStartPos = 0;
};

}  // namespace toolkit
