// The wizard's four small windows: the quit confirmation, the folder warning
// and the two viewers of the legal texts. Each class has one instance for the
// whole run; its window is created on first use from a form of the
// process-wide skin package (which the wizard window loaded), then only shown
// and hidden. They are modeless, have no owner and report their result to
// the wizard through a callback.
#pragma once

#include <functional>
#include <string>

#include "toolkit/window_impl_base.h"

// What the four have in common; the classes below differ in window class,
// window text, form, extended style and click handling.
class SkinDialog : public toolkit::WindowImplBase {
 public:
  ~SkinDialog() override;

  // Creates the window when it does not exist (first use, or after the system
  // destroyed it) and centres it; sets the result callback; shows the window.
  // False when the window could not be created.
  bool Show(std::function<void(bool)> onResult);
  // Hides the window (it stays created).
  void Hide();

  // Called with true when the user confirmed, false when the user declined or
  // closed the dialog. Set before every showing; empty for the folder warning.
  std::function<void(bool)> m_fnResult;

  const char* GetWindowClassName() const override;
  // Names the close button and tells screen readers what the window is: a
  // message box an alert named by its message, a viewer a dialog named by its title.
  void InitWindow() override;
  std::string GetSkinFolder() override { return std::string(); }
  std::string GetSkinFile() override;
  toolkit::UILIB_RESOURCETYPE GetResourceType() const override { return toolkit::UILIB_FILE; }
  // Escape does what the close button does; Return does nothing.
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  void Notify(toolkit::TNotifyUI& msg) override;
  toolkit::CControlUI* CreateControl(const char*) override { return nullptr; }

 protected:
  SkinDialog(const char* className, const char* windowText, const char* form, DWORD exStyle);

  // Reacts to a click on one of the dialog's controls.
  virtual void HandleClick(toolkit::CControlUI* sender) = 0;
  void Report(bool result);

  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  const char* m_className;
  const char* m_windowText;
  const char* m_form;
  DWORD m_exStyle;
};

// "btn_close" and "btn_cancel" hide and report false, "btn_ok" reports true
// and leaves the window on screen: the viewers use this handling too.
class ConfirmingDialog : public SkinDialog {
 protected:
  using SkinDialog::SkinDialog;
  void HandleClick(toolkit::CControlUI* sender) override;
};

// The quit confirmation ("msgBox.xml").
class SmartMessageBox final : public ConfirmingDialog {
 public:
  static SmartMessageBox& Instance();

 private:
  SmartMessageBox();
};

// The licence viewer ("eula.xml").
class eulaTxt final : public ConfirmingDialog {
 public:
  static eulaTxt& Instance();

 private:
  eulaTxt();
};

// The privacy viewer ("privacypolicy.xml").
class privacypolicyTxt final : public ConfirmingDialog {
 public:
  static privacypolicyTxt& Instance();

 private:
  privacypolicyTxt();
};

// The folder warning ("pathmsgbox.xml"): a click on any control hides it;
// nothing is reported. Not topmost.
class PathMessageBox final : public SkinDialog {
 public:
  static PathMessageBox& Instance();

 protected:
  void HandleClick(toolkit::CControlUI* sender) override;

 private:
  PathMessageBox();
};
