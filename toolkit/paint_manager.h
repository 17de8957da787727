// CPaintManagerUI: the hub of one window: its control tree, its display
// scale, fonts, default attributes and notifiers; it paints the tree
// double-buffered, lays it out at the window's DPI, tracks the mouse (hot,
// pushed, captured control), turns presses into notifications and lets the
// caption area drag the window. Its static part is the process: the module
// instance, the skin package shared by every window, the shared fonts and
// defaults, and the message loop.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/accessible.h"
#include "toolkit/control.h"
#include "toolkit/focus.h"
#include "toolkit/gdi_owners.h"
#include "toolkit/notify.h"

namespace toolkit {

class ZipPackage;

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // --- The process ---------------------------------------------------------
  // The module whose window classes and resources the toolkit uses.
  static void SetInstance(HINSTANCE hInst);
  static HINSTANCE GetInstance();
  // Makes a copy of a ZIP archive in memory the process-wide skin package,
  // replacing any earlier one. False (and the earlier package kept) when the
  // bytes are no readable ZIP archive.
  static bool SetResourceZip(const void* pData, size_t size);
  // The process-wide package; nullptr before SetResourceZip succeeded.
  static const ZipPackage* GetResourceZip();
  // Runs the thread's message loop until WM_QUIT, pre-translating the keys
  // of every toolkit window (TranslateMessage).
  static void MessageLoop();
  // Offers a key message to the pre-message filters of the toolkit window it
  // is for (or whose child it is for), then to the window's keyboard focus
  // (Tab, Space, ...); true when one of them swallowed it.
  static bool TranslateMessage(const MSG* pMsg);

  // --- The window ----------------------------------------------------------
  // Binds the manager to its window (called when the window is created) and
  // takes the window's DPI.
  void Init(HWND hWnd);
  HWND GetPaintWindow() const { return m_hWndPaint; }
  // Makes the control the root of the window's tree (the manager owns it).
  bool AttachDialog(CControlUI* pControl);
  CControlUI* GetRoot() const { return m_pRoot.get(); }
  // Frees the control tree and forgets the window's own fonts, defaults,
  // notifiers and filters (called when the window is destroyed).
  void ReapObjects();

  // The control of that name in the window's tree; nullptr when none.
  CControlUI* FindControl(const std::string& name) const;
  // The innermost shown, mouse-enabled control at pt (client coordinates).
  CControlUI* FindControl(POINT pt) const;

  // --- Display scale ---------------------------------------------------------
  // The DPI the window is drawn at (dpi::kBase before Init).
  int GetDpi() const { return m_dpi; }
  // A form length at the window's DPI.
  int Scale(int value) const;
  // Draws the window at another DPI: fonts are made again at that scale, the
  // controls hear of it (DpiChanged) and the tree is laid out anew. The
  // window's size is the caller's (WM_DPICHANGED's suggested rectangle).
  void SetDpi(int dpi);

  // Size of the form (the Window element's size), and its smallest and
  // largest size, as form lengths (Scale them for the window).
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  void SetInitSize(int cx, int cy) { m_szInitWindowSize = SIZE{cx, cy}; }
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return m_szMaxWindow; }
  void SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
  // Caption area: left inset, top, right inset, bottom, form lengths (see IsCaptionPoint).
  const RECT& GetCaptionRect() const { return m_rcCaption; }
  void SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
  // True when a press at pt (client coordinates) drags the window: inside the
  // caption area (scaled) and not over a Button, Option or Text.
  bool IsCaptionPoint(POINT pt) const;

  // --- Fonts and defaults --------------------------------------------------
  // Adds font id of a form; shared fonts serve every window of the process
  // (the first definition of a shared id stays). size is in pixels at 96 DPI.
  void AddFont(int id, const std::string& face, int size, bool bold, bool shared, bool isDefault);
  // The font of that id at the window's DPI: this window's own, else the
  // shared one; the default font for -1 or an id that is nowhere defined.
  // Never nullptr. Valid until the window's DPI changes or it is destroyed.
  HFONT GetFont(int id) const;
  // Default attribute text for every control of a class (e.g. "VScrollBar").
  void AddDefaultAttributeList(const std::string& controlClass, const std::string& attributes, bool shared);
  // The default attribute text of a class: this window's own, else the shared one.
  std::string GetDefaultAttributeList(const std::string& controlClass) const;

  // --- Notifications and filters -------------------------------------------
  bool AddNotifier(INotifyUI* pNotifier);
  bool RemoveNotifier(INotifyUI* pNotifier);
  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  // Sends a notification synchronously to every notifier of the window.
  void SendNotify(CControlUI* pControl, const std::string& type, WPARAM wParam = 0, LPARAM lParam = 0);

  // --- Layout and painting -------------------------------------------------
  // Marks the layout stale and the whole window for repainting.
  void NeedUpdate();
  // Lays the tree out again when it is stale.
  void UpdateLayout();
  void Invalidate();
  void Invalidate(const RECT& rc);
  // The control under the mouse, and the one the left button went down on.
  CControlUI* GetHotControl() const { return m_pHot; }
  CControlUI* GetPushedControl() const { return m_pPushed; }
  // A control leaves the window's tree, is hidden or disabled: forget it, and
  // any control inside it, as hot or pushed, and (unless keepFocus, as a
  // disabled control does) as the keyboard focus.
  void ReleaseControl(CControlUI* pControl, bool keepFocus = false);

  // --- Keyboard focus and accessibility -------------------------------------
  KeyboardFocus& GetKeyboardFocus() { return m_focus; }
  const KeyboardFocus& GetKeyboardFocus() const { return m_focus; }
  AccessibleWindow& GetAccessible() { return m_accessible; }
  // Raises a WinEvent about a control (nullptr: the window's client area).
  void NotifyAccessible(DWORD event, const CControlUI* control) { m_accessible.Notify(event, control); }
  void NotifyAccessibleFocus(const CControlUI* control) { m_accessible.Notify(EVENT_OBJECT_FOCUS, control); }
  // Called once the window's outermost message is handled: a keyboard focus
  // whose control was hidden passes on.
  void AfterMessage() { m_focus.RestoreIfLost(); }

  // The window's messages: painting, size, mouse, edit colours. True (and
  // lRes set) when the manager handled the message.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

 private:
  // A font as a form defines it; its handles are made per window, at the window's DPI.
  struct Font {
    std::string face;
    int size = 0;  // pixels at 96 DPI
    bool bold = false;
  };
  using FontMap = std::map<int, Font>;
  // Where a handle came from: the window's own definition or the shared one.
  using FontKey = std::pair<bool, int>;  // (shared, id)
  static FontMap& SharedFonts();
  static int& SharedDefaultFont();
  static std::map<std::string, std::string>& SharedDefaults();
  static std::vector<CPaintManagerUI*>& Managers();

  void Paint();
  void InitControls(CControlUI* pControl);
  void OnMouseMove(POINT pt);
  void OnMouseLeave();
  void OnButtonDown(POINT pt);
  void OnButtonUp(POINT pt);
  void OnMouseWheel(POINT screenPt, int delta);
  void SetHot(CControlUI* pControl, POINT pt);

  HWND m_hWndPaint = nullptr;
  std::unique_ptr<CControlUI> m_pRoot;
  SIZE m_szInitWindowSize{};
  SIZE m_szMinWindow{};
  SIZE m_szMaxWindow{};
  RECT m_rcCaption{};
  int m_dpi = 96;
  FontMap m_fonts;
  mutable std::map<FontKey, ScopedFont> m_fontHandles;  // made on first use at m_dpi
  int m_iDefaultFont = -1;  // id of this window's own default font, -1: none
  std::map<std::string, std::string> m_defaults;
  std::vector<INotifyUI*> m_notifiers;
  std::vector<IMessageFilterUI*> m_preFilters;
  bool m_bLayoutStale = true;
  bool m_bLayingOut = false;
  CControlUI* m_pHot = nullptr;
  CControlUI* m_pPushed = nullptr;
  bool m_bMouseTracking = false;
  KeyboardFocus m_focus{*this};
  AccessibleWindow m_accessible{*this};
  // The back buffer, kept while the window's size stays. The DC goes first
  // (declared last): a bitmap still selected into a DC cannot be deleted.
  ScopedBitmap m_bufferBitmap;
  ScopedMemoryDc m_bufferDc;
  SIZE m_bufferSize{};
};

}  // namespace toolkit
