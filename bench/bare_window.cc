// The reference of the time-to-first-window figure: the least a Win32
// program does to show a window (one class, one window the wizard's size,
// shown at once, a message loop). Its title is "MarrowtideBenchBareWindow".
// Started with any argument it is the benchmark's keeper instead, titled
// "MarrowtideBenchKeeper": a window that stays open while the others are
// timed, so that Wine's desktop process is already running for them, as the
// desktop always is on Windows.
#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int show) {
  const wchar_t* title = (arguments && *arguments) ? L"MarrowtideBenchKeeper" : L"MarrowtideBenchBareWindow";
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"MarrowtideBenchBareWindow";
  if (!RegisterClassExW(&wc)) return 1;
  HWND window = CreateWindowExW(0, wc.lpszClassName, title, WS_POPUP | WS_SYSMENU,
                                CW_USEDEFAULT, CW_USEDEFAULT, 656, 415, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
