/*
 * Runs a Win32 window for a C++ object: the class is registered on first Create, the object
 * travels to WM_NCCREATE through lpCreateParams, and the static WndProc finds it afterwards in
 * GWLP_USERDATA. Each message goes to the virtual HandleMessage, with a nesting count deciding
 * when AfterOutermostMessage runs. On WM_NCDESTROY the object is detached from the window before
 * OnFinalMessage, which may delete it.
 */
#include "toolkit/window_wnd.h"

#include "toolkit/resources.h"
#include "toolkit/text.h"

namespace toolkit {

bool CWindowWnd::RegisterWindowClass() {
  std::wstring name = Utf8ToWide(GetWindowClassName());
  HINSTANCE instance = resources::Instance();
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // A class already registered in this instance is reused, so its style stays that of the first
  // registration; a registration racing another also counts as success through
  // ERROR_CLASS_ALREADY_EXISTS.
  if (GetClassInfoExW(instance, name.c_str(), &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = GetClassStyle();
  wc.lpfnWndProc = &CWindowWnd::WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = name.c_str();
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  // One window per object: a second Create while a window exists gives nullptr.
  if (m_hWnd || !RegisterWindowClass()) return nullptr;
  std::wstring className = Utf8ToWide(GetWindowClassName());
  std::wstring text = Utf8ToWide(pstrName ? pstrName : "");
  // Unicode window: texts and the edit field's typing stay UTF-16 throughout.
  CreateWindowExW(dwExStyle, className.c_str(), text.c_str(), dwStyle, x, y, cx, cy, hwndParent, hMenu,
                  resources::Instance(), this);
  // m_hWnd is set by WndProc at WM_NCCREATE; when creation then fails, WM_NCDESTROY clears it
  // again, so nullptr comes back.
  return m_hWnd;
}

HWND CWindowWnd::Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT& rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!m_hWnd) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

void CWindowWnd::CenterWindow() {
  if (!m_hWnd) return;
  RECT window;
  GetWindowRect(m_hWnd, &window);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info)) return;
  const RECT& work = info.rcWork;
  int w = window.right - window.left, h = window.bottom - window.top;
  // E.g. work area 0 .. 1920 and a 300-wide window: x = (1920 - 300) / 2 = 810.
  int x = work.left + ((work.right - work.left) - w) / 2;
  int y = work.top + ((work.bottom - work.top) - h) / 2;
  // A window larger than the work area keeps its top-left corner on it.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::Close(UINT nRet) {
  // Posted, so the window closes in the message loop after Close returns.
  if (m_hWnd && IsWindow(m_hWnd)) ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CWindowWnd::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  // WM_NCCREATE carries the object that Create passed; messages before it, such as
  // WM_GETMINMAXINFO, find no object and go to DefWindowProcW.
  if (uMsg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    self->m_hWnd = hWnd;
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  if (uMsg == WM_NCDESTROY) {
    // HandleMessage sees WM_NCDESTROY while m_hWnd is still valid; then the link is cleared so no
    // later message reaches the object.
    LRESULT result = self->HandleMessage(uMsg, wParam, lParam);
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;
    // May delete the object: nothing of it is used afterwards.
    self->OnFinalMessage(hWnd);
    return result;
  }
  // Nested sends from inside a handler re-enter here: e.g. a click handler that sends a focus
  // message goes 1, 2, 1, 0, and AfterOutermostMessage runs once, at 0.
  ++self->m_nMessageDepth;
  LRESULT result = self->HandleMessage(uMsg, wParam, lParam);
  // The window may have been destroyed (and its object deleted) meanwhile.
  if (reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA)) != self) return result;
  if (--self->m_nMessageDepth == 0) self->AfterOutermostMessage();
  return result;
}

}  // namespace toolkit
