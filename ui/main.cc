// The installer's entry point: narrows the DLL search, makes sure it is the
// only installer running, creates the wizard window from the skin package
// and runs the message loop until the window is gone. Returns 0 on every
// path.
#include <windows.h>
#include <objbase.h>

#include <new>

#include "toolkit/paint_manager.h"
#include "toolkit/ui_trace.h"
#include "toolkit/window_wnd.h"
#include "ui/dll_search.h"
#include "ui/main_frame.h"
#include "ui/single_instance.h"

namespace {

constexpr int kIconId = 140;

// Static initialisers run before WinMain, and some of them (libcurl's global
// set-up) may load DLLs: the search is narrowed before any of them runs.
__attribute__((constructor(101))) void RestrictDllSearchBeforeStaticInit() {
  RestrictDllSearchToSystemFolder();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RestrictDllSearchToSystemFolder();
  // Held until the process ends, after the window and the job.
  const InstallerMutex installer;
  if (!installer.first()) {
    BringWizardToFront(MainFrame::kWindowClassName);
    return 0;
  }
  toolkit::CPaintManagerUI::SetInstance(instance);
  // COM stays initialised until the process ends.
  if (FAILED(CoInitialize(nullptr))) return 0;
  MainFrame* frame = new (std::nothrow) MainFrame();
  if (!frame) return 0;
  // A window that was created and destroyed again during creation has
  // already deleted the frame (its last message does): it is not touched.
  if (!frame->Create(nullptr, "MarrowtideSetup", toolkit::UI_WNDSTYLE_DIALOG, 0, 0, 0, 0, 0, nullptr)) return 0;
  if (HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(kIconId))) {
    ::SendMessageA(frame->GetHWND(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  frame->CenterWindow();
  ::ShowWindow(frame->GetHWND(), SW_SHOW);
  toolkit::UiTrace("window", "MarrowtideSetup", "shown");
  toolkit::CPaintManagerUI::MessageLoop();
  return 0;
}
