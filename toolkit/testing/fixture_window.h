// A window of the toolkit for tests: names its form and resource kind, and
// records what the toolkit calls (InitWindow, notifications, keys, the final
// message).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/window_impl_base.h"

namespace toolkit::testing {

class FixtureWindow : public WindowImplBase {
 public:
  struct Note {
    std::string type;
    std::string sender;
    WPARAM wParam;
  };

  FixtureWindow(std::string form, UILIB_RESOURCETYPE type, int resourceId = 151, int scaledPicturesId = 0)
      : form_(std::move(form)), type_(type), resourceId_(resourceId), scaledPicturesId_(scaledPicturesId) {}

  const char* GetWindowClassName() const override { return "TOOLKIT_FIXTURE_WINDOW"; }
  std::string GetSkinFolder() override { return ""; }
  std::string GetSkinFile() override { return form_; }
  UILIB_RESOURCETYPE GetResourceType() const override { return type_; }
  LPCSTR GetResourceID() const override { return MAKEINTRESOURCEA(resourceId_); }
  LPCSTR GetScaledPicturesResourceID() const override {
    return scaledPicturesId_ ? MAKEINTRESOURCEA(scaledPicturesId_) : nullptr;
  }
  void InitWindow() override { ++initCalls; }
  void Notify(TNotifyUI& msg) override {
    notes.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : std::string(), msg.wParam});
  }
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override {
    keys.push_back(wParam);
    return WindowImplBase::ResponseDefaultKeyEvent(wParam);
  }
  void OnFinalMessage(HWND hWnd) override {
    WindowImplBase::OnFinalMessage(hWnd);
    ++finalCalls;
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg == WM_CLOSE) closeParams.push_back(wParam);
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }

  // Creates the window as the installer creates its windows, at the
  // top-left corner of the screen.
  HWND Open(DWORD exStyle = 0) { return Create(nullptr, "Fixture", UI_WNDSTYLE_DIALOG, exStyle, 0, 0, 0, 0); }
  CPaintManagerUI& pm() { return m_pm; }
  template <typename T = CControlUI>
  T* Find(const std::string& name) {
    return dynamic_cast<T*>(m_pm.FindControl(name));
  }
  int Count(const std::string& type) const {
    int n = 0;
    for (const Note& note : notes) n += note.type == type;
    return n;
  }

  int initCalls = 0;
  int finalCalls = 0;
  std::vector<Note> notes;
  std::vector<WPARAM> keys;
  std::vector<WPARAM> closeParams;

 private:
  std::string form_;
  UILIB_RESOURCETYPE type_;
  int resourceId_;
  int scaledPicturesId_;
};

// A fixture window that is destroyed, and its last messages pumped, when
// the test ends.
class OpenedWindow {
 public:
  explicit OpenedWindow(FixtureWindow* window) : window_(window) {}
  ~OpenedWindow() {
    if (window_->GetHWND()) DestroyWindow(window_->GetHWND());
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  OpenedWindow(const OpenedWindow&) = delete;
  OpenedWindow& operator=(const OpenedWindow&) = delete;
  FixtureWindow* operator->() const { return window_.get(); }
  FixtureWindow* get() const { return window_.get(); }

 private:
  std::unique_ptr<FixtureWindow> window_;
};

}  // namespace toolkit::testing
