/*
 * Gives the toolkit's form windows their common behaviour. HandleMessage sends five messages to
 * the On* handlers, then anything left unhandled to HandleCustomMessage, then to the paint manager
 * m_pm, and last to CWindowWnd. OnCreate removes the caption, loads the skin archive when the
 * resource type asks for it, and builds the form with CDialogBuilder. It then sizes the window
 * from the form and only then calls InitWindow. Build failures go to ReportFormFailure, which
 * tests redirect with ScopedFormFailureHandlerForTesting. OnFinalMessage undoes the registrations
 * OnCreate made on m_pm.
 */
#include "toolkit/window_impl_base.h"

#include <cstring>
#include <utility>
#include <vector>

#include "toolkit/dialog_builder.h"
#include "toolkit/resources.h"
#include "toolkit/text.h"

namespace toolkit {
namespace {

// The handler of the innermost ScopedFormFailureHandlerForTesting, if any.
const std::function<void(const std::string&)>* g_formFailureHandler = nullptr;

void ReportFormFailure(HWND hWnd, const std::string& message) {
  if (g_formFailureHandler) {
    (*g_formFailureHandler)(message);
    return;
  }
  std::wstring text = Utf8ToWide("The window could not be built from its skin.\n\n" + message);
  MessageBoxW(hWnd, text.c_str(), L"MarrowtideSetup", MB_OK | MB_ICONERROR);
  // Without a handler, a form failure ends the process with exit code 1 once the message box is
  // closed.
  ExitProcess(1);
}

// The bytes of a resource of type "ZIPRES"; empty when it is missing or empty.
std::vector<char> LoadZipResource(LPCSTR id) {
  HINSTANCE instance = CPaintManagerUI::GetInstance();
  HRSRC info = FindResourceA(instance, id, "ZIPRES");
  if (!info) return {};
  HGLOBAL handle = LoadResource(instance, info);
  DWORD size = SizeofResource(instance, info);
  const void* data = handle ? LockResource(handle) : nullptr;
  // A missing, unloadable or zero-size resource gives the empty vector, which OnCreate takes as no
  // skin.
  if (!data || size == 0) return {};
  const char* bytes = static_cast<const char*>(data);
  // The bytes are copied out of the locked resource into the returned vector.
  return std::vector<char>(bytes, bytes + size);
}

}  // namespace

ScopedFormFailureHandlerForTesting::ScopedFormFailureHandlerForTesting(
    std::function<void(const std::string& message)> handler)
    : handler_(std::move(handler)), previous_(g_formFailureHandler) {
  // Handlers nest: each keeps the one it replaced and restores it when destroyed, so scopes must
  // end in reverse order.
  g_formFailureHandler = &handler_;
}

ScopedFormFailureHandlerForTesting::~ScopedFormFailureHandlerForTesting() { g_formFailureHandler = previous_; }

void WindowImplBase::OnFinalMessage(HWND hWnd) {
  (void)hWnd;
  // Undoes the filter and notifier registrations of OnCreate; overrides call this first, as
  // FixtureWindow does.
  m_pm.RemovePreMessageFilter(this);
  m_pm.RemoveNotifier(this);
  m_pm.ReapObjects();
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
  // Return is passed on (FALSE); only Escape is swallowed (TRUE).
  if (wParam == VK_RETURN) return FALSE;
  if (wParam == VK_ESCAPE) return TRUE;
  return FALSE;
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  (void)lParam;
  // Only key-down of Escape or Return reaches ResponseDefaultKeyEvent, and only a nonzero result
  // marks the message handled.
  if (uMsg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
    LRESULT swallowed = ResponseDefaultKeyEvent(wParam);
    if (swallowed) bHandled = true;
    return swallowed;
  }
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  // Starts TRUE; each On* handler sets it, and the default case clears it for all other messages.
  BOOL bHandled = TRUE;
  switch (uMsg) {
    case WM_CREATE:
      lRes = OnCreate(uMsg, wParam, lParam, bHandled);
      break;
    case WM_CLOSE:
      lRes = OnClose(uMsg, wParam, lParam, bHandled);
      break;
    case WM_DESTROY:
      lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
      break;
    case WM_NCHITTEST:
      lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
      break;
    case WM_SYSCOMMAND:
      lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
      break;
    default:
      bHandled = FALSE;
      break;
  }
  if (bHandled) return lRes;
  // HandleCustomMessage starts from unhandled; an override sets it TRUE to stop the message there.
  bHandled = FALSE;
  lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (bHandled) return lRes;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  (void)uMsg, (void)wParam, (void)lParam;
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  (void)uMsg, (void)wParam, (void)lParam;
  bHandled = TRUE;
  // The form draws the whole window: no caption, no frame.
  LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
  SetWindowLongW(m_hWnd, GWL_STYLE, style & ~WS_CAPTION);
  // SWP_FRAMECHANGED applies the new style to the frame now, without moving, sizing or activating.
  SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  m_pm.Init(m_hWnd);
  // The paint manager is bound to the window before the form is built, so the builder can use it.
  m_pm.AddPreMessageFilter(this);

  if (GetResourceType() == UILIB_ZIPRESOURCE) {
    std::vector<char> zip = LoadZipResource(GetResourceID());
    // Without its resource the window stays, empty.
    if (zip.empty()) return 0;
    // The archive is set through the class, not m_pm, and the form and its pictures are read from
    // it.
    if (!CPaintManagerUI::SetResourceZip(zip.data(), zip.size())) {
      ReportFormFailure(m_hWnd, "the skin resource is no readable ZIP archive");
      return 0;
    }
    resources::SetScaledPicturesResource(GetScaledPicturesResourceID());
  }

  CDialogBuilder builder;
  // Folder and file are joined with no separator, so a nonempty folder must end in its own
  // separator.
  std::string form = GetSkinFolder() + GetSkinFile();
  CControlUI* root = builder.Create(form, this, &m_pm);
  if (!root) {
    // A window without a form never gets InitWindow.
    ReportFormFailure(m_hWnd, builder.GetError());
    return 0;
  }
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);

  SIZE size = m_pm.GetInitSize();
  // The form's smallest and largest size bound its initial size; all three
  // are form lengths, made pixels at the window's scale.
  SIZE minSize = m_pm.GetMinInfo(), maxSize = m_pm.GetMaxInfo();
  // Maximum first, then minimum, so the minimum wins on conflict, and a maximum of 0 means no
  // limit. For example, an initial 300 x 0 with a minimum of 400 x 200 gives 400 x 200.
  if (maxSize.cx > 0 && size.cx > maxSize.cx) size.cx = maxSize.cx;
  if (maxSize.cy > 0 && size.cy > maxSize.cy) size.cy = maxSize.cy;
  if (size.cx < minSize.cx) size.cx = minSize.cx;
  if (size.cy < minSize.cy) size.cy = minSize.cy;
  // If either length is still 0 or less, the window keeps the size given to Create.
  if (size.cx > 0 && size.cy > 0) {
    SetWindowPos(m_hWnd, nullptr, 0, 0, m_pm.Scale(size.cx), m_pm.Scale(size.cy),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_pm.NeedUpdate();
  // InitWindow runs last, after the form is attached and an update requested, so subclasses can
  // find the form's controls.
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  (void)uMsg, (void)wParam, (void)lParam;
  // Unhandled, so WM_CLOSE goes on to HandleCustomMessage, the paint manager and the default
  // processing; OnDestroy does the same.
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  (void)uMsg, (void)wParam, (void)lParam;
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  // System commands go straight to CWindowWnd, never reaching HandleCustomMessage or the paint
  // manager.
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  (void)uMsg, (void)wParam;
  bHandled = TRUE;
  // The short casts keep negative screen coordinates, which LOWORD alone would turn into large
  // positive ones.
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ScreenToClient(m_hWnd, &pt);
  // Points the form marks as caption drag the window, like a title bar.
  return m_pm.IsCaptionPoint(pt) ? HTCAPTION : HTCLIENT;
}

}  // namespace toolkit
