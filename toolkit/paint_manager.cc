/*
 * Runs one window's control tree. Mouse messages go to the control under the cursor, tracked as
 * the hot control and the pressed one. Keys go first through the window's pre-filters and then to
 * the keyboard focus. The tree is laid out lazily from the client area in exact form lengths and
 * painted through an off-screen 32-bit DIB. Fonts and default attribute lists are looked up in the
 * window's own table first and then in a process-wide shared one. A process-wide list of managers,
 * joined in Init and left in the destructor or ReapObjects, lets the static message loop find the
 * manager whose window a key belongs to. NeedUpdate only marks the layout stale and invalidates;
 * UpdateLayout does the work at the next paint or hit test.
 */
#include "toolkit/paint_manager.h"

#include <windowsx.h>

#include <algorithm>

#include "toolkit/container.h"
#include "toolkit/dpi.h"
#include "toolkit/layout.h"
#include "toolkit/resources.h"
#include "toolkit/rich_edit.h"
#include "toolkit/text.h"
#include "toolkit/zip_package.h"

namespace toolkit {
namespace {

// Depth-first search for the rich edit whose edit window is edit. A rich edit ends the search down
// its branch whether or not it matches, and a null control gives nullptr.
CRichEditUI* FindEdit(CControlUI* control, HWND edit) {
  if (!control) return nullptr;
  if (auto* rich = dynamic_cast<CRichEditUI*>(control)) return rich->GetEditWindow() == edit ? rich : nullptr;
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (int i = 0; i < container->GetCount(); ++i) {
      if (CRichEditUI* found = FindEdit(container->GetItemAt(i), edit)) return found;
    }
  }
  return nullptr;
}

// The coordinates are read as signed values, so points left of or above the client area (during
// capture, or on a monitor to the left) come out negative rather than as large positive numbers.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// --- The process -------------------------------------------------------------

void CPaintManagerUI::SetInstance(HINSTANCE hInst) { resources::SetInstance(hInst); }

HINSTANCE CPaintManagerUI::GetInstance() { return resources::Instance(); }

bool CPaintManagerUI::SetResourceZip(const void* pData, size_t size) {
  std::string error;
  if (resources::SetPackage(pData, size, &error)) return true;
  OutputDebugStringA(("skin package refused: " + error + "\n").c_str());
  return false;
}

const ZipPackage* CPaintManagerUI::GetResourceZip() { return resources::Package(); }

// GetMessageW returns 0 on WM_QUIT and -1 on error, so the loop ends on both. A key swallowed by
// TranslateMessage is neither turned into WM_CHAR nor dispatched.
void CPaintManagerUI::MessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

bool CPaintManagerUI::TranslateMessage(const MSG* pMsg) {
  // Keys reach the focused window, often the edit field; the window it
  // belongs to sees them first.
  if (!pMsg || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return false;
  // Keys are addressed to the focused child window, such as the edit field. The root ancestor
  // identifies the manager whose filters see them.
  HWND root = GetAncestor(pMsg->hwnd, GA_ROOT);
  if (!root) return false;
  for (CPaintManagerUI* pm : Managers()) {
    if (pm->m_hWndPaint != root) continue;
    // The filters are copied because a filter may add or remove filters while it runs.
    std::vector<IMessageFilterUI*> filters = pm->m_preFilters;
    for (IMessageFilterUI* filter : filters) {
      bool handled = false;
      filter->MessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, handled);
      if (handled) return true;
    }
    // A key the focus does not take returns false, so the loop translates and dispatches it as
    // usual.
    if (!pm->m_focus.HandleKey(*pMsg)) return false;
    // The key may have hidden the focused control (a button that swaps with
    // another): the focus passes on now, as after a window message.
    for (CPaintManagerUI* still : Managers()) {
      // AfterMessage runs only if pm is still registered. The key may have closed the window and
      // reaped its manager, and the comparison never dereferences pm.
      if (still == pm) pm->AfterMessage();
    }
    return true;
  }
  return false;
}

// Function-local statics are built on first use, so no order of static initialisation matters. The
// list holds pointers it does not own.
std::vector<CPaintManagerUI*>& CPaintManagerUI::Managers() {
  static std::vector<CPaintManagerUI*> managers;
  return managers;
}

CPaintManagerUI::FontMap& CPaintManagerUI::SharedFonts() {
  static FontMap fonts;
  return fonts;
}

// -1 means that no shared default font was set.
int& CPaintManagerUI::SharedDefaultFont() {
  static int id = -1;
  return id;
}

std::map<std::string, std::string>& CPaintManagerUI::SharedDefaults() {
  static std::map<std::string, std::string> defaults;
  return defaults;
}

// --- The window ----------------------------------------------------------------

CPaintManagerUI::CPaintManagerUI() = default;

// The manager leaves the list before anything else, so TranslateMessage never finds it half
// destroyed. Hot, pushed and focus are cleared before the tree goes, so a dying control has no
// pointers to them left.
CPaintManagerUI::~CPaintManagerUI() {
  auto& all = Managers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  m_pHot = m_pPushed = nullptr;
  m_focus.Forget();
  m_accessible.Reset();
  m_pRoot.reset();
}

// Font handles are dropped because they were made for the previous window's scale. The manager is
// added to the list at most once, and the next paint lays out.
void CPaintManagerUI::Init(HWND hWnd) {
  m_hWndPaint = hWnd;
  m_dpi = dpi::ForWindow(hWnd);
  m_fontHandles.clear();
  auto& all = Managers();
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
  m_bLayoutStale = true;
}

// Pre-order: each control's DoInit runs before its children's.
void CPaintManagerUI::InitControls(CControlUI* pControl) {
  pControl->DoInit();
  if (auto* container = dynamic_cast<CContainerUI*>(pControl)) {
    for (int i = 0; i < container->GetCount(); ++i) InitControls(container->GetItemAt(i));
  }
}

// Takes ownership of pControl, destroying the previous tree only after every pointer into it is
// cleared. Without a window, DoInit is not called here.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  if (!pControl) return false;
  m_pHot = m_pPushed = nullptr;
  m_focus.Forget();
  m_accessible.Reset();
  m_pRoot.reset(pControl);
  pControl->SetManager(this, nullptr);
  if (m_hWndPaint) InitControls(pControl);
  NeedUpdate();
  return true;
}

// Leaves the shared tables untouched; only this window's state and its place in the list go.
void CPaintManagerUI::ReapObjects() {
  m_pHot = m_pPushed = nullptr;
  m_focus.Forget();
  m_accessible.Reset();
  m_pRoot.reset();
  m_fonts.clear();
  m_fontHandles.clear();
  m_iDefaultFont = -1;
  m_defaults.clear();
  m_notifiers.clear();
  m_preFilters.clear();
  m_bufferDc.reset();
  m_bufferBitmap.reset();
  m_bufferSize = SIZE{};
  auto& all = Managers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  m_hWndPaint = nullptr;
  m_bLayoutStale = true;
}

CControlUI* CPaintManagerUI::FindControl(const std::string& name) const {
  return m_pRoot ? m_pRoot->FindControl(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  // The layout is brought up to date first, so the hit test uses current rectangles.
  const_cast<CPaintManagerUI*>(this)->UpdateLayout();
  return m_pRoot ? m_pRoot->FindControlAt(pt) : nullptr;
}

bool CPaintManagerUI::IsCaptionPoint(POINT pt) const {
  if (!m_hWndPaint) return false;
  RECT client;
  GetClientRect(m_hWndPaint, &client);
  // left, top and bottom are measured from the client's top-left corner, right from its right
  // edge. At 96 DPI a caption of 0,0,0,30 is the top 30 rows across the whole width.
  RECT caption{Scale(m_rcCaption.left), Scale(m_rcCaption.top), client.right - Scale(m_rcCaption.right),
               Scale(m_rcCaption.bottom)};
  if (!PtInRect(&caption, pt)) return false;
  CControlUI* control = FindControl(pt);
  if (!control) return true;
  std::string kind = control->GetClass();
  // Buttons, options and texts inside the caption stay clickable; any other control, or no
  // control, drags the window.
  return kind != "Button" && kind != "Option" && kind != "Text";
}

// --- Fonts and defaults ----------------------------------------------------------

void CPaintManagerUI::AddFont(int id, const std::string& face, int size, bool bold, bool shared, bool isDefault) {
  // The window's own table always takes the form's definition; the shared
  // table keeps the first one, so that opening a window never changes the
  // fonts of windows already open.
  m_fonts[id] = Font{face, size, bold};
  // Only this window's cached handle for id is dropped, so the next GetFont builds it from the new
  // definition. The shared handle has its own key.
  m_fontHandles.erase(FontKey{false, id});
  if (isDefault) m_iDefaultFont = id;
  if (shared) {
    // emplace keeps an existing entry, so the first definition of a shared id wins.
    SharedFonts().emplace(id, Font{face, size, bold});
    if (isDefault && SharedDefaultFont() < 0) SharedDefaultFont() = id;
  }
  NeedUpdate();
}

// Tries id in the window's table, then in the shared one. If that gives no font, it tries the
// window's default, then the shared default, and last the stock GUI font. A negative id goes
// straight to the defaults.
HFONT CPaintManagerUI::GetFont(int id) const {
  auto lookup = [this](int key) -> HFONT {
    const Font* font = nullptr;
    // The handle cache key says which table the font came from, so an own font and a shared font
    // with the same id never share a handle.
    FontKey handleKey{false, key};
    if (auto own = m_fonts.find(key); own != m_fonts.end()) {
      font = &own->second;
    } else if (auto shared = SharedFonts().find(key); shared != SharedFonts().end()) {
      font = &shared->second;
      handleKey.first = true;
    }
    if (!font) return nullptr;
    // operator[] inserts an empty handle. If CreateFontW fails, it stays empty and creation is
    // tried again on the next call.
    ScopedFont& handle = m_fontHandles[handleKey];
    if (!handle) {
      // A negative height asks for the character height in pixels. A face
      // that is missing is replaced by GDI's nearest match, so text always shows.
      handle.reset(CreateFontW(-Scale(font->size), 0, 0, 0, font->bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, Utf8ToWide(font->face).c_str()));
    }
    return handle ? handle.unsafe_get() : nullptr;
  };
  if (id >= 0) {
    if (HFONT font = lookup(id)) return font;
  }
  if (m_iDefaultFont >= 0) {
    if (HFONT font = lookup(m_iDefaultFont)) return font;
  }
  if (SharedDefaultFont() >= 0) {
    if (HFONT font = lookup(SharedDefaultFont())) return font;
  }
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void CPaintManagerUI::AddDefaultAttributeList(const std::string& controlClass, const std::string& attributes,
                                              bool shared) {
  // The window's own entry is always overwritten; the shared entry keeps the first list given.
  m_defaults[controlClass] = attributes;
  if (shared) SharedDefaults().emplace(controlClass, attributes);
}

std::string CPaintManagerUI::GetDefaultAttributeList(const std::string& controlClass) const {
  auto own = m_defaults.find(controlClass);
  if (own != m_defaults.end()) return own->second;
  auto shared = SharedDefaults().find(controlClass);
  return shared != SharedDefaults().end() ? shared->second : std::string();
}

// --- Notifications and filters ---------------------------------------------------

bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
  // Null and duplicate notifiers are refused. Notifiers are told in the order they were added.
  if (!pNotifier || std::find(m_notifiers.begin(), m_notifiers.end(), pNotifier) != m_notifiers.end()) return false;
  m_notifiers.push_back(pNotifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
  auto it = std::find(m_notifiers.begin(), m_notifiers.end(), pNotifier);
  if (it == m_notifiers.end()) return false;
  m_notifiers.erase(it);
  return true;
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
  if (!pFilter || std::find(m_preFilters.begin(), m_preFilters.end(), pFilter) != m_preFilters.end()) return false;
  m_preFilters.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
  auto it = std::find(m_preFilters.begin(), m_preFilters.end(), pFilter);
  if (it == m_preFilters.end()) return false;
  m_preFilters.erase(it);
  return true;
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, const std::string& type, WPARAM wParam, LPARAM lParam) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = pControl;
  // The cursor position is read when the notification is made, not taken from the message that
  // caused it. Without a window, ptMouse stays 0,0.
  msg.dwTimestamp = GetTickCount();
  msg.wParam = wParam;
  msg.lParam = lParam;
  if (m_hWndPaint) {
    GetCursorPos(&msg.ptMouse);
    ScreenToClient(m_hWndPaint, &msg.ptMouse);
  }
  // A notifier may remove itself (or others) while it is told.
  std::vector<INotifyUI*> notifiers = m_notifiers;
  for (INotifyUI* notifier : notifiers) {
    // A notifier removed during the loop is skipped. One added during it is not told of this
    // notification.
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) notifier->Notify(msg);
  }
}

// --- Display scale ------------------------------------------------------------------

int CPaintManagerUI::Scale(int value) const { return dpi::Scale(value, m_dpi); }

void CPaintManagerUI::SetDpi(int dpi) {
  // Non-positive and unchanged scales are ignored.
  if (dpi <= 0 || dpi == m_dpi) return;
  m_dpi = dpi;
  // The old fonts stay alive until every control took the new ones: the
  // edit window still draws with the one it was given.
  std::map<FontKey, ScopedFont> old = std::move(m_fontHandles);
  // The moved-from map is cleared so that it is surely empty.
  m_fontHandles.clear();
  // Controls take their new fonts while the old handles in old are still alive. Those handles are
  // destroyed when the function returns.
  if (m_pRoot) m_pRoot->DpiChanged();
  NeedUpdate();
}

// --- Layout and painting -----------------------------------------------------------

void CPaintManagerUI::NeedUpdate() {
  // While a layout runs, the SetPos calls it makes would mark it stale again; such requests are
  // dropped.
  if (m_bLayingOut) return;
  m_bLayoutStale = true;
  Invalidate();
}

void CPaintManagerUI::UpdateLayout() {
  if (!m_bLayoutStale || m_bLayingOut || !m_pRoot || !m_hWndPaint) return;
  RECT client;
  GetClientRect(m_hWndPaint, &client);
  m_bLayingOut = true;
  // Cleared before layout, so a paint during SetPos finds nothing to redo.
  m_bLayoutStale = false;
  m_pRoot->SetInternVisible(m_pRoot->IsVisible());
  // The root gets its exact rectangle before its pixels, so its children are arranged from form
  // lengths with each edge rounded once. At 120 DPI a 413 x 225 client is exactly the 330 x 180
  // form.
  m_pRoot->SetExactPos(layout::ClientFromPixels(client, m_dpi));
  m_pRoot->SetPos(client);
  m_bLayingOut = false;
}

void CPaintManagerUI::Invalidate() {
  if (m_hWndPaint) InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
  if (m_hWndPaint) InvalidateRect(m_hWndPaint, &rc, FALSE);
}

void CPaintManagerUI::ReleaseControl(CControlUI* pControl, bool keepFocus) {
  // keepFocus leaves the keyboard focus where it is.
  if (!keepFocus) m_focus.Release(pControl);
  auto within = [pControl](CControlUI* c) {
    for (; c; c = c->GetParent()) {
      if (c == pControl) return true;
    }
    return false;
  };
  // A control inside the one that goes away (a button on a page that is
  // hidden) is told that the mouse left it; the control itself is not
  // touched, since it may be in its destructor.
  if (m_pHot && within(m_pHot)) {
    CControlUI* hot = m_pHot;
    m_pHot = nullptr;
    // When the hot control is pControl itself, only the pointer is cleared.
    if (hot != pControl) {
      TEventUI event;
      event.Type = UIEvent::MouseLeave;
      event.ptMouse = POINT{-1, -1};
      hot->DoEvent(event);
    }
  }
  if (m_pPushed && within(m_pPushed)) {
    CControlUI* pushed = m_pPushed;
    m_pPushed = nullptr;
    // With no press left, the window gives up its mouse capture.
    if (m_hWndPaint && GetCapture() == m_hWndPaint) ReleaseCapture();
    if (pushed != pControl) {
      TEventUI event;
      event.Type = UIEvent::ButtonUp;  // away from the control: no click
      event.ptMouse = POINT{-1, -1};
      pushed->DoEvent(event);
    }
  }
}

void CPaintManagerUI::Paint() {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(m_hWndPaint, &ps);
  // Without a DC nothing is painted, and EndPaint is not called either.
  if (!hdc) return;
  UpdateLayout();
  RECT client;
  GetClientRect(m_hWndPaint, &client);
  SIZE size{client.right - client.left, client.bottom - client.top};
  if (size.cx > 0 && size.cy > 0) {
    // The buffer is reused while the client size stays the same and rebuilt when it changes. Only
    // rcPaint is drawn and copied each time.
    if (!m_bufferDc || size.cx != m_bufferSize.cx || size.cy != m_bufferSize.cy) {
      m_bufferDc.reset();
      m_bufferBitmap.reset();
      BITMAPINFO bmi{};
      bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bmi.bmiHeader.biWidth = size.cx;
      bmi.bmiHeader.biHeight = -size.cy;  // top-down
      bmi.bmiHeader.biPlanes = 1;
      bmi.bmiHeader.biBitCount = 32;
      bmi.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      m_bufferBitmap.reset(CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
      m_bufferDc.reset(CreateCompatibleDC(hdc));
      if (m_bufferDc && m_bufferBitmap) SelectObject(m_bufferDc.unsafe_get(), m_bufferBitmap.unsafe_get());
      m_bufferSize = size;
    }
    if (m_bufferDc && m_bufferBitmap) {
      HDC mem = m_bufferDc.unsafe_get();
      {
        // The saved DC is restored after painting, so this paint's clip does not narrow the next
        // one.
        ScopedSaveDc saved(mem);
        IntersectClipRect(mem, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        FillRect(mem, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (m_pRoot) m_pRoot->DoPaint(mem, ps.rcPaint);
        // The focus mark is drawn over the controls.
        m_focus.PaintMark(mem);
      }
      BitBlt(hdc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
             ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    }
  }
  EndPaint(m_hWndPaint, &ps);
}

void CPaintManagerUI::SetHot(CControlUI* pControl, POINT pt) {
  if (pControl == m_pHot) return;
  CControlUI* old = m_pHot;
  // m_pHot changes before MouseLeave is sent, so the leaving control already sees its successor.
  m_pHot = pControl;
  TEventUI event;
  event.ptMouse = pt;
  if (old) {
    event.Type = UIEvent::MouseLeave;
    old->DoEvent(event);
  }
  // The MouseLeave handler may have changed the hot control; then no MouseEnter is sent.
  if (pControl && m_pHot == pControl) {
    event.Type = UIEvent::MouseEnter;
    pControl->DoEvent(event);
  }
}

void CPaintManagerUI::OnMouseMove(POINT pt) {
  // Asks once for a WM_MOUSELEAVE; OnMouseLeave clears the flag so the next move asks again.
  if (!m_bMouseTracking) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWndPaint, 0};
    m_bMouseTracking = TrackMouseEvent(&tme) != FALSE;
  }
  TEventUI event;
  event.Type = UIEvent::MouseMove;
  event.ptMouse = pt;
  // During a press, moves go only to the pressed control, and the hot control does not change.
  if (m_pPushed) {
    m_pPushed->DoEvent(event);
    return;
  }
  SetHot(FindControl(pt), pt);
  if (m_pHot) m_pHot->DoEvent(event);
}

void CPaintManagerUI::OnMouseLeave() {
  m_bMouseTracking = false;
  // During a press the hot control is kept; OnButtonUp works it out again on release.
  if (!m_pPushed) SetHot(nullptr, POINT{-1, -1});
}

void CPaintManagerUI::OnButtonDown(POINT pt) {
  // Keys go to the window again once the user clicks outside the edit field.
  HWND focus = GetFocus();
  if (focus != m_hWndPaint && focus && IsChild(m_hWndPaint, focus)) SetFocus(m_hWndPaint);
  CControlUI* control = FindControl(pt);
  SetHot(control, pt);
  // A press focuses what a person acts on (without the mark, which is for
  // the keyboard); elsewhere the focus stays where it was.
  bool focusable = control && control->IsFocusable() && control->IsEnabled();
  // An unfocusable or disabled target keeps the current focus, set again with the mouse as its
  // cause.
  m_focus.Set(focusable ? control : m_focus.Get(), KeyboardFocus::Cause::Mouse);
  // No control or a disabled one: no press and no capture.
  if (!control || !control->IsEnabled()) return;
  m_pPushed = control;
  // The capture makes the release arrive here even when it happens outside the window.
  SetCapture(m_hWndPaint);
  TEventUI event;
  event.Type = UIEvent::ButtonDown;
  event.ptMouse = pt;
  control->DoEvent(event);
}

void CPaintManagerUI::OnButtonUp(POINT pt) {
  CControlUI* pushed = m_pPushed;
  // The press is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it sends finds no press
  // and does not call OnButtonUp again.
  m_pPushed = nullptr;
  if (GetCapture() == m_hWndPaint) ReleaseCapture();
  if (pushed) {
    TEventUI event;
    event.Type = UIEvent::ButtonUp;
    event.ptMouse = pt;
    // The click may hide the control, change pages or close the window: the
    // control is not touched after this.
    pushed->DoEvent(event);
  }
  // The click may have reaped the window or its tree, so both are checked before the hit test.
  if (m_hWndPaint && m_pRoot) SetHot(FindControl(pt), pt);
}

void CPaintManagerUI::OnMouseWheel(POINT screenPt, int delta) {
  POINT pt = screenPt;
  // WM_MOUSEWHEEL carries screen coordinates. The wheel goes to the control under the cursor, not
  // to the focused one.
  ScreenToClient(m_hWndPaint, &pt);
  CControlUI* control = FindControl(pt);
  if (!control) return;
  TEventUI event;
  event.Type = UIEvent::ScrollWheel;
  event.ptMouse = pt;
  event.wheelDelta = delta;
  control->DoEvent(event);
}

// true means handled, with lRes as the result; false lets the window's own procedure handle the
// message.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (!m_hWndPaint) return false;
  switch (uMsg) {
    case WM_ERASEBKGND:
      // The background is not erased: Paint fills rcPaint itself through the buffer, so nothing
      // flickers.
      lRes = 1;
      return true;
    case WM_PAINT:
      Paint();
      lRes = 0;
      return true;
    case WM_SIZE:
      NeedUpdate();
      return false;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The sizes are form lengths scaled to the window; a zero width leaves the system's limits
      // in place.
      if (m_szMinWindow.cx > 0) info->ptMinTrackSize = POINT{Scale(m_szMinWindow.cx), Scale(m_szMinWindow.cy)};
      if (m_szMaxWindow.cx > 0) info->ptMaxTrackSize = POINT{Scale(m_szMaxWindow.cx), Scale(m_szMaxWindow.cy)};
      return false;
    }
    case WM_DPICHANGED: {
      // Moved to a display of another scale (or the scale was changed): the
      // window takes the rectangle the system suggests, which keeps its
      // place and its size in form lengths.
      SetDpi(LOWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      if (suggested) {
        SetWindowPos(m_hWndPaint, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      lRes = 0;
      return true;
    }
    case WM_MOUSEMOVE:
      OnMouseMove(PointOf(lParam));
      lRes = 0;
      return true;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      lRes = 0;
      return true;
    case WM_LBUTTONDOWN:
    // A double click counts as a press, so the second click of a quick pair is not lost.
    case WM_LBUTTONDBLCLK:
      OnButtonDown(PointOf(lParam));
      lRes = 0;
      return true;
    case WM_LBUTTONUP:
      OnButtonUp(PointOf(lParam));
      lRes = 0;
      return true;
    case WM_CAPTURECHANGED:
      // Capture taken away in the middle of a press: the press ends without a click.
      if (m_pPushed && reinterpret_cast<HWND>(lParam) != m_hWndPaint) OnButtonUp(POINT{-1, -1});
      return false;
    case WM_MOUSEWHEEL:
      OnMouseWheel(PointOf(lParam), GET_WHEEL_DELTA_WPARAM(wParam));
      lRes = 0;
      return true;
    case WM_GETOBJECT:
      // Accessibility requests go to the accessible object, which decides whether they are
      // handled.
      return m_accessible.OnGetObject(wParam, lParam, &lRes);
    case WM_COMMAND:
      // The edit field took the focus (a click into it): it is the focused control.
      if (HIWORD(wParam) == EN_SETFOCUS) {
        if (CRichEditUI* edit = FindEdit(m_pRoot.get(), reinterpret_cast<HWND>(lParam))) {
          if (m_focus.Get() != edit) m_focus.Set(edit, KeyboardFocus::Cause::Mouse);
        }
      }
      return false;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      if (CRichEditUI* edit = FindEdit(m_pRoot.get(), reinterpret_cast<HWND>(lParam))) {
        // The edit field's colours and background brush come from its control.
        lRes = reinterpret_cast<LRESULT>(edit->OnCtlColor(reinterpret_cast<HDC>(wParam)));
        return true;
      }
      return false;
    default:
      if (m_accessible.OnActivateMessage(uMsg, wParam)) {
        lRes = 0;
        return true;
      }
      return false;
  }
}

}  // namespace toolkit
