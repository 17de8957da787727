// CControlUI: the base of every control of a form. A control has a name, a
// text (UTF-8), a rectangle in the window's client coordinates, visibility and
// enabled flags, a background colour and image, a border, and the layout hints
// its parent uses (fixed size, padding, floating position).
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/attributes.h"
#include "toolkit/notify.h"

namespace toolkit {

class CPaintManagerUI;

// What SetAttribute made of one attribute of a form.
enum class AttributeResult {
  Applied,   // known and valid
  BadValue,  // known name, malformed value: nothing changed
  Unknown,   // no such attribute for this control kind
};

// Mouse input that the paint manager hands to a control.
enum class UIEvent { MouseEnter, MouseLeave, MouseMove, ButtonDown, ButtonUp, ScrollWheel };
struct TEventUI {
  UIEvent Type = UIEvent::MouseMove;
  POINT ptMouse{};   // client coordinates
  int wheelDelta = 0;  // ScrollWheel: WHEEL_DELTA multiples, positive away from the user
};

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // The element name of this kind in the forms ("Control", "Button", ...).
  virtual const char* GetClass() const;

  const std::string& GetName() const { return m_sName; }
  void SetName(const std::string& name) { m_sName = name; }

  // The control's text, UTF-8.
  virtual std::string GetText() const;
  virtual void SetText(const std::string& text);

  // The control's own visibility flag; hiding a control hides its children.
  virtual void SetVisible(bool visible = true);
  bool IsVisible() const { return m_bVisible; }
  // Visible itself and every ancestor visible (a page that is not selected is hidden).
  bool IsShown() const;

  // A disabled control takes no clicks and shows its disabled face.
  virtual void SetEnabled(bool enable = true);
  bool IsEnabled() const { return m_bEnabled; }

  // Background picture: a file name of the package or an image description
  // such as "file='bg1.jpg'"; empty text removes it. False (and no change)
  // for a malformed description.
  bool SetBkImage(const std::string& description);
  const std::string& GetBkImage() const { return m_sBkImage; }
  void SetBkColor(DWORD argb);
  DWORD GetBkColor() const { return m_dwBkColor; }

  // The control's rectangle in client coordinates, after the pending layout.
  const RECT& GetPos() const;
  // The rectangle of the last layout, without laying the window out first.
  const RECT& GetLastPos() const { return m_rcItem; }
  // Places the control (its parent's layout calls this).
  virtual void SetPos(const RECT& rc);
  // The control's rectangle as the layout made it, exactly, in form lengths
  // (layout.h); its parent's layout sets it before SetPos.
  void SetExactPos(const RECT& exact) { m_rcExact = exact; }
  const RECT& GetExactPos() const { return m_rcExact; }

  // The DPI of the control's window (dpi::kBase while it has none), and a
  // form length at that scale.
  int GetDpi() const;
  int Scale(int value) const;

  // Layout hints.
  int GetFixedWidth() const { return m_cxyFixed.cx; }
  int GetFixedHeight() const { return m_cxyFixed.cy; }
  void SetFixedWidth(int cx);
  void SetFixedHeight(int cy);
  const RECT& GetPadding() const { return m_rcPadding; }
  void SetPadding(const RECT& rc);
  bool IsFloat() const { return m_bFloat; }
  const RECT& GetFloatPos() const { return m_rcFloatPos; }
  // Whether the control takes the mouse; when not, clicks and hovering fall
  // through to what lies under it.
  bool IsMouseEnabled() const { return m_bMouseEnabled; }

  CControlUI* GetParent() const { return m_pParent; }
  CPaintManagerUI* GetManager() const { return m_pManager; }

  // --- Keyboard -------------------------------------------------------------
  // Whether a person acts on the control (and so may give it the keyboard
  // focus): buttons and edit fields.
  virtual bool IsFocusable() const { return false; }
  // What Space on the focused control and an accessibility client's default
  // action do (a button's click); false when the control has no such action.
  virtual bool Activate() { return false; }

  // --- Accessibility ---------------------------------------------------------
  // The role accessibility clients see (ROLE_SYSTEM_..., oleacc.h); 0: the
  // control is not shown to them (layouts, spacers, pictures).
  virtual long GetAccessibleRole() const { return 0; }
  // The name they read: the one the program gave (pictures such as a close
  // button have no text), else the control's text without its markup.
  void SetAccessibleName(const std::string& name);
  virtual std::string GetAccessibleName() const;
  // Its value (a progress bar's percentage, an edit field's text); empty: none.
  virtual std::string GetAccessibleValue() const { return std::string(); }
  // The verb of its default action (Activate); empty: none.
  virtual std::string GetAccessibleAction() const { return std::string(); }

  // Applies one attribute of a form (name and value as written there).
  virtual AttributeResult SetAttribute(const std::string& name, const std::string& value);

  // This control or a descendant with that name; nullptr when none.
  virtual CControlUI* FindControl(const std::string& name);
  // The innermost shown, mouse-enabled control under pt; nullptr when none.
  virtual CControlUI* FindControlAt(POINT pt);

  // Repaints the control's rectangle at the next paint.
  void Invalidate();
  // Asks for a new layout of the window before its next paint or hit test.
  void NeedUpdate();

  // Attaches the control (and its children) to a window's paint manager.
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent);
  // Called once the control is attached to a window that exists.
  virtual void DoInit() {}
  // Told by the layout whether the control and its ancestors are all visible.
  virtual void SetInternVisible(bool shown) { (void)shown; }
  // The window's DPI changed: whatever the control made at the old scale
  // (a font given to a child window) is made again. Its place follows with
  // the next layout.
  virtual void DpiChanged() {}
  // Paints the control into hDC where it meets rcPaint.
  virtual void DoPaint(HDC hDC, const RECT& rcPaint);
  // Mouse input routed to this control.
  virtual void DoEvent(TEventUI& event);
  // Drops the decoded pictures this control (and its children) draw; they
  // are decoded again when next painted.
  virtual void ForgetPictures();

 protected:
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC hDC) { (void)hDC; }
  virtual void PaintText(HDC hDC) { (void)hDC; }
  virtual void PaintBorder(HDC hDC);
  // Draws an image attribute into this control; false when the picture is missing.
  bool DrawImage(HDC hDC, const ImageDescription& image) const;

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  std::string m_sName;
  std::string m_sText;
  std::string m_sAccessibleName;
  RECT m_rcItem{};
  RECT m_rcExact{};
  SIZE m_cxyFixed{};
  RECT m_rcPadding{};
  bool m_bFloat = false;
  RECT m_rcFloatPos{};
  bool m_bVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  DWORD m_dwBkColor = 0;  // 0: none (alpha 0)
  std::string m_sBkImage;
  ImageDescription m_bkImage;
  DWORD m_dwBorderColor = 0;
  int m_nBorderSize = 0;
};

}  // namespace toolkit
