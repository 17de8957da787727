// The wizard's four small windows: the quit confirmation, the folder warning
// and the two viewers of the legal texts. They are one class, told apart by
// their data (DialogForm): the wizard owns one of each for its whole life.
// A dialog's window is created on first use from a form of the process-wide
// skin package (which the wizard window loaded), then only shown and hidden;
// it is modeless, has no owner and reports its result to the wizard through
// a callback.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "toolkit/window_impl_base.h"

// What tells one dialog from another.
struct DialogForm {
  const char* className;   // window class, upper case with underscores
  const char* windowText;  // the window's text, its name in traces and tests
  const char* form;        // the form in the skin package
  DWORD exStyle;           // no taskbar button; topmost or not
  // True: "btn_close" and "btn_cancel" hide and report false, "btn_ok"
  // reports true and leaves the window on screen. False: a click on any
  // control hides it and nothing is reported.
  bool reportsResult;
};

// The four, by the names of their windows. Palette windows (no taskbar
// button, above other windows), but the folder warning is not topmost.
inline constexpr DialogForm SmartMessageBox = {"SMART_MESSAGE_BOX", "SmartMessageBox", "msgBox.xml",
                                               WS_EX_PALETTEWINDOW, true};
inline constexpr DialogForm eulaTxt = {"EULA_TXT", "eulaTxt", "eula.xml", WS_EX_PALETTEWINDOW, true};
inline constexpr DialogForm privacypolicyTxt = {"PRIVACY_POLICY_TXT", "privacypolicyTxt", "privacypolicy.xml",
                                                WS_EX_PALETTEWINDOW, true};
inline constexpr DialogForm PathMessageBox = {"PATH_MESSAGE_BOX", "PathMessageBox", "pathmsgbox.xml",
                                              WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW, false};

class SkinDialog final : public toolkit::WindowImplBase {
 public:
  explicit SkinDialog(const DialogForm& form);
  // Drops the result callback, then destroys the window if it is there: a
  // dialog never outlives its object, nor calls back an owner that is going.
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
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  // Reacts to a click on one of the dialog's controls, as its form says.
  void HandleClick(toolkit::CControlUI* sender);
  void Report(bool result);

  const DialogForm m_form;
};
