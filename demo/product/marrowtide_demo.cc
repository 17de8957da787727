// The demo's stand-in for the product: a window that shows which version was
// installed, from which folder it was started and with which command line.
// Its title carries the version and the working folder, so that a test can
// read both from outside.
#include <windows.h>

#include <string>

#ifndef MARROWTIDE_DEMO_VERSION
#error "MARROWTIDE_DEMO_VERSION must be defined by the build"
#endif

namespace {

// The two-step macro makes the preprocessor expand MARROWTIDE_DEMO_VERSION before pasting L onto
// it, so a version defined as "2.0" yields L"2.0" rather than the macro's own name.
#define MARROWTIDE_WIDEN2(x) L##x
#define MARROWTIDE_WIDEN(x) MARROWTIDE_WIDEN2(x)
constexpr wchar_t kVersion[] = MARROWTIDE_WIDEN(MARROWTIDE_DEMO_VERSION);

std::wstring WorkingFolder() {
  // With a zero size the call returns the length including the terminating null, and the second
  // call returns it without, so the resize drops the null; for "C:\x" that is 5, then 4. A failing
  // second call leaves an empty string.
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(size, L'\0');
  folder.resize(GetCurrentDirectoryW(size, folder.data()));
  return folder;
}

// Lives in WinMain's frame, which outlasts the window because the message loop runs inside
// WinMain.
struct Info {
  std::wstring title;
  std::wstring body;
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      // The pointer is stored before ShowWindow and UpdateWindow, which bring the first WM_PAINT,
      // so it is set here.
      auto* info = reinterpret_cast<Info*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT area;
      GetClientRect(window, &area);
      HBRUSH band = CreateSolidBrush(RGB(0x14, 0xC3, 0x9D));
      RECT top = {0, 0, area.right, 56};
      FillRect(dc, &top, band);
      DeleteObject(band);
      SetBkMode(dc, TRANSPARENT);
      // A negative height asks for a character height of 26 pixels. The fonts and the brush are
      // made on each paint and deleted before it returns.
      HFONT big = CreateFontW(-26, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                              L"Microsoft YaHei");
      HFONT small = CreateFontW(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                                L"Microsoft YaHei");
      HGDIOBJ old = SelectObject(dc, big);
      SetTextColor(dc, RGB(255, 255, 255));
      std::wstring heading = std::wstring(L"Marrowtide ") + kVersion;
      TextOutW(dc, 20, 12, heading.c_str(), static_cast<int>(heading.size()));
      SelectObject(dc, small);
      SetTextColor(dc, RGB(0x33, 0x33, 0x33));
      RECT text = {20, 72, area.right - 20, area.bottom - 20};
      // DT_NOPREFIX prints an ampersand in a path or command line as itself instead of underlining
      // the next character.
      DrawTextW(dc, info->body.c_str(), -1, &text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
      // The original font goes back in first, since a font still selected into the DC should not
      // be deleted.
      SelectObject(dc, old);
      DeleteObject(big);
      DeleteObject(small);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  Info info;
  std::wstring folder = WorkingFolder();
  info.title = std::wstring(L"Marrowtide ") + kVersion + L" - " + folder;
  info.body = std::wstring(L"Version: ") + kVersion + L"\nWorking folder: " + folder +
              L"\nCommand line: " + GetCommandLineW() +
              L"\n\nThis is the demo build of the product that the installer put in place.";

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"MarrowtideDemoProduct";
  if (!RegisterClassExW(&wc)) return 1;
  HWND window = CreateWindowExW(0, wc.lpszClassName, info.title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 640, 300, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&info));
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG msg;
  // GetMessageW returns -1 on error and 0 on WM_QUIT, so "> 0" ends the loop on both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
