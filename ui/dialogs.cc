#include "ui/dialogs.h"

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

LRESULT SkinDialog::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_ESCAPE) return TRUE;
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
