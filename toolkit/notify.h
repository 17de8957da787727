// The interfaces through which a window hears of its controls: notifications
// ("click", "tabselect"), message filters that see keys before the window
// does, and the form builder's callback for control kinds of its own.
#pragma once

#include <windows.h>

#include <string>

namespace toolkit {

class CControlUI;

// One notification from a control to the window's notifiers.
struct TNotifyUI {
  std::string sType;              // "click" (a button released inside itself), "tabselect", ...
  CControlUI* pSender = nullptr;  // the control the notification is about
  DWORD dwTimestamp = 0;          // GetTickCount() when it was made
  POINT ptMouse{};                // cursor in client coordinates
  WPARAM wParam = 0;              // "tabselect": the new page index
  LPARAM lParam = 0;              // "tabselect": the previous page index
};

// Receives the notifications of one window's controls.
class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// Sees the messages of a window (and of its child windows) before they are
// dispatched; sets bHandled to swallow one.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;

 protected:
  ~IMessageFilterUI() = default;
};

// Asked by the form builder for an element that is no built-in control kind;
// returns a new control (owned by the tree from then on) or nullptr.
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(const char* pstrClass) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

}  // namespace toolkit
