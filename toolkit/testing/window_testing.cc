/*
 * Drives toolkit windows from tests. PumpMessages empties the thread's queue through the paint
 * manager's pre-translation, and PumpUntil repeats that until a condition holds. CaptureWindow
 * copies the screen under a window into a Capture of top-down 0x00RRGGBB rows. SavePng and LoadPng
 * convert captures to and from PNG with GDI+ once resources::EnsureGdiplus has run.
 * DescribeDifference compares a capture with one from LoadReference96. OpenShownWindow hands back
 * its FixtureWindow inside an OpenedWindow, which destroys the window and pumps its last messages.
 */
#include "toolkit/testing/window_testing.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "toolkit/gdi_owners.h"
#include "toolkit/paint_manager.h"
#include "toolkit/resources.h"
#include "toolkit/testing/fixture_window.h"
#include "toolkit/text.h"

namespace toolkit::testing {

void PumpMessages() {
  MSG msg;
  // The guard caps one call at 10000 messages, so a window that keeps posting to itself cannot
  // hold the test here.
  for (int guard = 0; guard < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (msg.message == WM_QUIT) {
      // A WM_QUIT taken off the queue is posted again with its exit code, so the thread's own loop
      // still sees it; pumping stops.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    // Messages the paint manager takes in its pre-translation are neither translated nor
    // dispatched here.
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
  // One last pump and check after the final sleep; with rounds = 0 only this runs.
  PumpMessages();
  return done();
}

Capture CaptureWindow(HWND hwnd) {
  Capture capture;
  // UpdateWindow sends any pending WM_PAINT and the pump handles what painting posts. GdiFlush
  // then pushes batched GDI calls out before the screen is read.
  UpdateWindow(hwnd);
  PumpMessages();
  GdiFlush();
  RECT rc;
  if (!GetWindowRect(hwnd, &rc)) return capture;
  capture.width = rc.right - rc.left;
  capture.height = rc.bottom - rc.top;
  // An empty or inverted rectangle returns its sizes with no pixels.
  if (capture.width <= 0 || capture.height <= 0) return capture;
  ScopedWindowDc screen(nullptr);
  ScopedMemoryDc mem(CreateCompatibleDC(screen.get()));
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = capture.width;
  // A negative height makes the DIB top-down, so row 0 is the window's top row, as Capture::At
  // expects.
  bmi.bmiHeader.biHeight = -capture.height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ScopedBitmap bitmap(CreateDIBSection(screen.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
  // A failed DC or bitmap returns a capture without even the sizes set above.
  if (!mem || !bitmap || !bits) return Capture{};
  {
    ScopedSelect select(mem.unsafe_get(), bitmap.unsafe_get());
    // Reads the screen at the window's position, so anything covering the window is captured too.
    BitBlt(mem.unsafe_get(), 0, 0, capture.width, capture.height, screen.get(), rc.left, rc.top, SRCCOPY);
    GdiFlush();
  }
  const uint32_t* p = static_cast<const uint32_t*>(bits);
  capture.pixels.assign(p, p + static_cast<size_t>(capture.width) * capture.height);
  // The high byte of a 32-bit BI_RGB pixel is unused; clearing it keeps comparisons to colour
  // only.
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
  // Works on a copy, setting an opaque alpha for GDI+'s ARGB: 0x00FF0000 becomes 0xFFFF0000.
  for (uint32_t& px : pixels) px |= 0xFF000000u;
  Gdiplus::Bitmap bitmap(capture.width, capture.height, capture.width * 4, PixelFormat32bppARGB,
                         reinterpret_cast<BYTE*>(pixels.data()));
  return bitmap.Save(Utf8ToWide(path).c_str(), png, nullptr) == Gdiplus::Ok;
}

bool LoadPng(const std::string& path, Capture* out) {
  if (!resources::EnsureGdiplus()) return false;
  Gdiplus::Bitmap file(Utf8ToWide(path).c_str());
  if (file.GetLastStatus() != Gdiplus::Ok || file.GetWidth() == 0) return false;
  Capture capture;
  capture.width = static_cast<int>(file.GetWidth());
  capture.height = static_cast<int>(file.GetHeight());
  Gdiplus::Rect all(0, 0, capture.width, capture.height);
  Gdiplus::BitmapData data{};
  // Locking as 32bpp ARGB has GDI+ convert any PNG to one layout.
  if (file.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return false;
  capture.pixels.resize(static_cast<size_t>(capture.width) * capture.height);
  for (int y = 0; y < capture.height; ++y) {
    // Rows advance by Stride, which may exceed width * 4; alpha is masked off so loaded pixels
    // match screen captures.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    for (int x = 0; x < capture.width; ++x) capture.pixels[static_cast<size_t>(y) * capture.width + x] = row[x] & 0x00FFFFFF;
  }
  file.UnlockBits(&data);
  *out = std::move(capture);
  return true;
}

bool LoadReference96(const std::string& name, Capture* out) {
  std::string path = "Z:" MARROWTIDE_SOURCE_DIR "/toolkit/testing/reference-96dpi/" + name + ".png";
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return LoadPng(path, out);
}

std::string DescribeDifference(const Capture& got, const Capture& want) {
  if (got.width != want.width || got.height != want.height) {
    return "the capture is " + std::to_string(got.width) + " x " + std::to_string(got.height) + ", the reference " +
           std::to_string(want.width) + " x " + std::to_string(want.height);
  }
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    if (got.pixels[i] == want.pixels[i]) continue;
    // Counts every differing pixel and keeps the first index; with width 4, index 9 is reported as
    // 1,2.
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return std::string();
  char detail[160];
  snprintf(detail, sizeof detail, "%zu pixels differ; the first at %d,%d: %06x instead of %06x", differing,
           static_cast<int>(first % got.width), static_cast<int>(first / got.width),
           static_cast<unsigned>(got.pixels[first]), static_cast<unsigned>(want.pixels[first]));
  return detail;
}

std::string ScreenshotFolder() {
  std::string folder = "Z:" MARROWTIDE_BUILD_DIR "/screenshots";
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  // The result is not checked: an existing folder is fine, and a failed creation shows only when a
  // file is saved there.
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

std::unique_ptr<OpenedWindow> OpenShownWindow(const std::string& form) {
  auto w = std::make_unique<OpenedWindow>(new FixtureWindow(form, UILIB_ZIPRESOURCE));
  // EXPECT_NE, not ASSERT: the test goes on and the caller still gets the wrapper, which destroys
  // any window made.
  EXPECT_NE((*w)->Open(), nullptr) << form;
  ShowWindow((*w)->GetHWND(), SW_SHOW);
  SetForegroundWindow((*w)->GetHWND());
  // Foreground and focus let keyboard messages reach the window; the pump then handles what
  // showing and activating posted.
  SetFocus((*w)->GetHWND());
  PumpMessages();
  return w;
}

}  // namespace toolkit::testing
