#include "ui/dialogs.h"

#include <oleacc.h>

#include <utility>

#include "toolkit/ui_trace.h"

SkinDialog::SkinDialog(const DialogForm& form) : m_form(form) {}

SkinDialog::~SkinDialog() {
  m_fnResult = nullptr;
  // The window's last message still reaches this object (OnFinalMessage),
  // which is whole until this destructor returns.
  if (GetHWND()) DestroyWindow(GetHWND());
}

const char* SkinDialog::GetWindowClassName() const { return m_form.className; }

std::string SkinDialog::GetSkinFile() { return m_form.form; }

void SkinDialog::InitWindow() {
  if (toolkit::CControlUI* close = m_pm.FindControl("btn_close")) close->SetAccessibleName("Fermer");
  if (toolkit::CControlUI* message = m_pm.FindControl("lblMsg")) {
    m_pm.GetAccessible().SetRole(ROLE_SYSTEM_ALERT);
    m_pm.GetAccessible().SetName(message->GetAccessibleName());
  } else if (toolkit::CControlUI* title = m_pm.FindControl("lblTitle")) {
    m_pm.GetAccessible().SetRole(ROLE_SYSTEM_DIALOG);
    m_pm.GetAccessible().SetName(title->GetAccessibleName());
  }
}

LRESULT SkinDialog::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_ESCAPE) {
    toolkit::CControlUI* close = m_pm.FindControl("btn_close");
    if (close && close->IsShown() && close->IsEnabled()) HandleClick(close);
    return TRUE;
  }
  return FALSE;
}

bool SkinDialog::Show(std::function<void(bool)> onResult) {
  if (!GetHWND()) {
    if (!Create(nullptr, m_form.windowText, toolkit::UI_WNDSTYLE_DIALOG, m_form.exStyle, CW_USEDEFAULT,
                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr)) {
      return false;
    }
    CenterWindow();
    toolkit::UiTrace("dialog", m_form.windowText, "created");
  }
  m_fnResult = std::move(onResult);
  ::ShowWindow(GetHWND(), SW_SHOW);
  // Screen readers announce a message box's message, a viewer's title.
  bool alert = m_pm.GetAccessible().GetRole() == ROLE_SYSTEM_ALERT;
  m_pm.NotifyAccessible(alert ? EVENT_SYSTEM_ALERT : EVENT_SYSTEM_DIALOGSTART, nullptr);
  toolkit::UiTrace("dialog", m_form.windowText, "shown");
  return true;
}

void SkinDialog::Hide() {
  ::ShowWindow(GetHWND(), SW_HIDE);
  toolkit::UiTrace("dialog", m_form.windowText, "hidden");
}

void SkinDialog::Report(bool result) {
  // A copy: the callback may set the next one.
  std::function<void(bool)> callback = m_fnResult;
  if (callback) callback(result);
}

void SkinDialog::Notify(toolkit::TNotifyUI& msg) {
  if (msg.sType == "click") HandleClick(msg.pSender);
}

void SkinDialog::HandleClick(toolkit::CControlUI* sender) {
  if (!m_form.reportsResult) {
    Hide();
    return;
  }
  const std::string& name = sender->GetName();
  if (name == "btn_close") {
    Hide();
    Report(false);
  } else if (name == "btn_ok") {
    Report(true);
  } else if (name == "btn_cancel") {
    Report(false);
    Hide();
  }
}

LRESULT SkinDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void SkinDialog::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  toolkit::UiTrace("dialog", m_form.windowText, "destroyed");
  // Closed by the system (Alt+F4, its system menu): the user declined, as
  // with its close button, so the wizard's button that opened it works
  // again; the next showing makes a new window. (Nothing is reported when
  // the owner destroys the dialog: it has dropped the callback first.)
  Report(false);
}

LRESULT SkinDialog::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  return 0;
}

LRESULT SkinDialog::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
