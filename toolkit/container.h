// Containers: controls that hold and lay out other controls. The vertical and
// horizontal layouts stack their children; the tab layout shows exactly one
// of them. A vertical layout with vscrollbar="true" scrolls its children
// behind a vertical scroll bar.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/layout.h"

namespace toolkit {

class CScrollBarUI;

class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  const char* GetClass() const override;

  // Takes ownership of the child and appends it.
  void Add(CControlUI* pControl);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(CControlUI* pControl) const;

  const RECT& GetInset() const { return m_rcInset; }
  void SetInset(const RECT& rc);

  // The vertical scroll bar, when the container has one (vscrollbar="true").
  CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar.get(); }
  void EnableVerticalScrollBar(bool enable);
  // Current scroll offset and its largest value, in pixels.
  int GetScrollPos() const;
  int GetScrollRange() const;
  void SetScrollPos(int pos);
  // Scrolls by a number of pixels (positive: towards the end).
  void ScrollBy(int delta);

  AttributeResult SetAttribute(const std::string& name, const std::string& value) override;
  CControlUI* FindControl(const std::string& name) override;
  CControlUI* FindControlAt(POINT pt) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent) override;
  void SetInternVisible(bool shown) override;
  void DpiChanged() override;
  void SetPos(const RECT& rc) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DoEvent(TEventUI& event) override;
  void ForgetPictures() override;

 protected:
  virtual layout::Direction GetDirection() const { return layout::Direction::Vertical; }
  // The area the children are laid out and clipped in (the rectangle without the scroll bar).
  RECT GetChildArea() const;

  std::vector<std::unique_ptr<CControlUI>> m_items;
  RECT m_rcInset{};
  std::unique_ptr<CScrollBarUI> m_pVerticalScrollBar;
  bool m_bShown = true;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  const char* GetClass() const override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  const char* GetClass() const override;

 protected:
  layout::Direction GetDirection() const override { return layout::Direction::Horizontal; }
};

// Shows one child (a page) at a time; the others are hidden.
class CTabLayoutUI : public CContainerUI {
 public:
  const char* GetClass() const override;

  // Shows the page of that index, hides every other page and sends
  // "tabselect" (wParam: new index, lParam: previous index). False for an
  // index that is not a page.
  bool SelectItem(int index);
  int GetCurSel() const { return m_iCurSel; }

  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent) override;

 protected:
  layout::Direction GetDirection() const override { return layout::Direction::Stack; }

 private:
  int m_iCurSel = 0;
};

}  // namespace toolkit
