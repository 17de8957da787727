// WindowImplBase: a window built from a form of the skin package. On creation
// it takes the caption style away, finds the package (its own ZIPRES resource
// or the process-wide one), builds the form named by GetSkinFolder and
// GetSkinFile, sizes the window to the form and calls InitWindow. Messages go
// first to the handlers below, then to HandleCustomMessage, then to the paint
// manager, then to the default window procedure.
#pragma once

#include <functional>
#include <string>

#include "toolkit/notify.h"
#include "toolkit/paint_manager.h"
#include "toolkit/window_wnd.h"

namespace toolkit {

// Where a window finds its form.
enum UILIB_RESOURCETYPE {
  UILIB_FILE = 1,         // in the process-wide package, by file name
  UILIB_ZIPRESOURCE = 4,  // in the ZIP archive of the window's own "ZIPRES" resource (GetResourceID)
};

class WindowImplBase : public CWindowWnd, public INotifyUI, public IMessageFilterUI, public IDialogBuilderCallback {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  // Called at the end of a successful OnCreate, once the form is built.
  virtual void InitWindow() {}
  // The paint manager drops the window as filter and notifier and frees the tree.
  void OnFinalMessage(HWND hWnd) override;
  // Style of the window class: CS_DBLCLKS.
  UINT GetClassStyle() const override { return CS_DBLCLKS; }

  // Folder of the form inside the package ("" or ending in '/'), and the form's file name.
  virtual std::string GetSkinFolder() = 0;
  virtual std::string GetSkinFile() = 0;
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  // The "ZIPRES" resource for UILIB_ZIPRESOURCE (MAKEINTRESOURCEA of its id).
  virtual LPCSTR GetResourceID() const { return nullptr; }
  // The "ZIPRES" resource with the larger drawings of that package's pictures
  // (resources.h), read when a window is first drawn above 100 %; nullptr:
  // none, the package's pictures are stretched.
  virtual LPCSTR GetScaledPicturesResourceID() const { return nullptr; }

  // Escape and Return pressed in the window: TRUE swallows the key. The
  // default swallows Escape and lets Return through; neither does anything.
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

  // INotifyUI: the default ignores every notification.
  void Notify(TNotifyUI& msg) override { (void)msg; }
  // IDialogBuilderCallback: the default knows no control kind of its own.
  CControlUI* CreateControl(const char* pstrClass) override {
    (void)pstrClass;
    return nullptr;
  }
  // IMessageFilterUI: Escape and Return go to ResponseDefaultKeyEvent.
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  // Messages no handler below took; bHandled arrives FALSE.
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // The defaults leave WM_CLOSE and WM_DESTROY to the default window procedure.
  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // The default passes the command to the default window procedure.
  virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // The caption area drags the window (HTCAPTION), the rest is client area.
  virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // The paint manager finishes what the message changed (the keyboard focus).
  void AfterOutermostMessage() override { m_pm.AfterMessage(); }

  CPaintManagerUI m_pm;
};

// What happens when a window's form cannot be built: by default an error
// message box, then the process ends with exit code 1. For tests: while one
// of these exists, handler receives the message instead (on the window's
// thread); the previous handling comes back when it goes.
class ScopedFormFailureHandlerForTesting {
 public:
  explicit ScopedFormFailureHandlerForTesting(std::function<void(const std::string& message)> handler);
  ~ScopedFormFailureHandlerForTesting();
  ScopedFormFailureHandlerForTesting(const ScopedFormFailureHandlerForTesting&) = delete;
  ScopedFormFailureHandlerForTesting& operator=(const ScopedFormFailureHandlerForTesting&) = delete;

 private:
  std::function<void(const std::string&)> handler_;
  const std::function<void(const std::string&)>* previous_;
};

}  // namespace toolkit
