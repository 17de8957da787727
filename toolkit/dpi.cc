/*
 * Finds the DPI a window or the screen uses and converts 96 DPI form lengths to it.
 * GetDpiForWindow is looked up at run time with a fallback to the screen's LOGPIXELSX.
 */
#include "toolkit/dpi.h"

#include "toolkit/gdi_owners.h"

namespace toolkit::dpi {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// user32 is loaded by every GUI program: the lookup needs no LoadLibrary.
GetDpiForWindowFn DpiForWindowFunction() {
  // The static is initialised once and thread-safely, so the lookup runs at most once. A null
  // result makes ForWindow fall back to System.
  static GetDpiForWindowFn fn = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<GetDpiForWindowFn>(
                        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                  : nullptr;
  }();
  return fn;
}

}  // namespace

int System() {
  ScopedWindowDc screen(nullptr);
  int value = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return value > 0 ? value : kBase;
}

int ForWindow(HWND hwnd) {
  if (GetDpiForWindowFn fn = DpiForWindowFunction(); fn && hwnd) {
    if (UINT value = fn(hwnd); value > 0) return static_cast<int>(value);
  }
  return System();
}

int Scale(int value, int dpi) {
  // MulDiv rounds the product: 25 at 120 DPI gives 31.25, so 31, and 22 at 144 DPI gives 33.
  if (dpi == kBase) return value;
  return MulDiv(value, dpi, kBase);
}

RECT Scale(const RECT& rc, int dpi) {
  return RECT{Scale(rc.left, dpi), Scale(rc.top, dpi), Scale(rc.right, dpi), Scale(rc.bottom, dpi)};
}

SIZE Scale(const SIZE& size, int dpi) { return SIZE{Scale(size.cx, dpi), Scale(size.cy, dpi)}; }

}  // namespace toolkit::dpi
