#include "toolkit/testing/window_testing.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

#include "toolkit/gdi_owners.h"
#include "toolkit/paint_manager.h"
#include "toolkit/resources.h"
#include "toolkit/text.h"

namespace toolkit::testing {

void PumpMessages() {
  MSG msg;
  for (int guard = 0; guard < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

bool PumpUntil(const std::function<bool()>& done, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    PumpMessages();
    if (done()) return true;
    Sleep(10);
  }
  PumpMessages();
  return done();
}

Capture CaptureWindow(HWND hwnd) {
  Capture capture;
  UpdateWindow(hwnd);
  PumpMessages();
  GdiFlush();
  RECT rc;
  if (!GetWindowRect(hwnd, &rc)) return capture;
  capture.width = rc.right - rc.left;
  capture.height = rc.bottom - rc.top;
  if (capture.width <= 0 || capture.height <= 0) return capture;
  ScopedWindowDc screen(nullptr);
  ScopedMemoryDc mem(CreateCompatibleDC(screen.get()));
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = capture.width;
  bmi.bmiHeader.biHeight = -capture.height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ScopedBitmap bitmap(CreateDIBSection(screen.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!mem || !bitmap || !bits) return Capture{};
  {
    ScopedSelect select(mem.unsafe_get(), bitmap.unsafe_get());
    BitBlt(mem.unsafe_get(), 0, 0, capture.width, capture.height, screen.get(), rc.left, rc.top, SRCCOPY);
    GdiFlush();
  }
  const uint32_t* p = static_cast<const uint32_t*>(bits);
  capture.pixels.assign(p, p + static_cast<size_t>(capture.width) * capture.height);
  for (uint32_t& px : capture.pixels) px &= 0x00FFFFFF;
  return capture;
}

bool SavePng(const Capture& capture, const std::string& path) {
  if (capture.width <= 0 || !resources::EnsureGdiplus()) return false;
  UINT count = 0, size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  std::vector<BYTE> buffer(size);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok) return false;
  const CLSID* png = nullptr;
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(encoders[i].MimeType) == L"image/png") png = &encoders[i].Clsid;
  }
  if (!png) return false;
  std::vector<uint32_t> pixels = capture.pixels;
  for (uint32_t& px : pixels) px |= 0xFF000000u;
  Gdiplus::Bitmap bitmap(capture.width, capture.height, capture.width * 4, PixelFormat32bppARGB,
                         reinterpret_cast<BYTE*>(pixels.data()));
  return bitmap.Save(Utf8ToWide(path).c_str(), png, nullptr) == Gdiplus::Ok;
}

std::string ScreenshotFolder() {
  std::string folder = "Z:" MARROWTIDE_BUILD_DIR "/screenshots";
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

}  // namespace toolkit::testing
