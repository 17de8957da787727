// CWindowWnd: a Win32 top-level window owned by a C++ object. The object's
// window class is registered from GetWindowClassName and GetClassStyle on the
// first Create; every message goes to the virtual HandleMessage, and the last
// one (WM_NCDESTROY) to OnFinalMessage, after which the object may delete itself.
#pragma once

#include <windows.h>

namespace toolkit {

// The style of the installer's windows: a popup whose caption the toolkit
// takes away once it is created (the form draws its own).
inline constexpr DWORD UI_WNDSTYLE_DIALOG =
    WS_VISIBLE | WS_POPUPWINDOW | WS_CAPTION | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

class CWindowWnd {
 public:
  CWindowWnd() = default;
  virtual ~CWindowWnd() = default;
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  // The window; nullptr before Create and after the window is destroyed.
  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Registers the window class (once per process) and creates the window
  // with the text (UTF-8), styles, position, size and menu given; WM_CREATE
  // reaches HandleMessage before this returns. nullptr on failure.
  HWND Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
  HWND Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT& rc,
              HMENU hMenu = nullptr);

  // Shows (activating it when bTakeFocus) or hides the window.
  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  // Centres the window on the work area of the monitor nearest to it.
  void CenterWindow();
  // Posts WM_CLOSE with wParam nRet when the window exists; nothing otherwise.
  void Close(UINT nRet = IDOK);
  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

  // The window class's name (ASCII).
  virtual const char* GetWindowClassName() const = 0;
  // The window class's style.
  virtual UINT GetClassStyle() const { return 0; }

 protected:
  // Every message of the window; the default is the default window procedure.
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Called after the window's last message (WM_NCDESTROY); GetHWND() is
  // already nullptr. The object may delete itself here.
  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }
  // Called when a message that did not arrive inside another message of the
  // window has been handled (and the window still exists): what the message
  // changed is complete.
  virtual void AfterOutermostMessage() {}

  HWND m_hWnd = nullptr;

 private:
  bool RegisterWindowClass();
  int m_nMessageDepth = 0;  // messages of this window being handled, nested
  static LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};

}  // namespace toolkit
