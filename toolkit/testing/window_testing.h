// Helpers for tests that open toolkit windows under Wine: pumping the
// thread's messages, capturing what the screen shows of a window, and saving
// captures as PNG files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace toolkit::testing {

// Dispatches the thread's pending messages (through the toolkit's
// pre-translation) and lets every window repaint.
void PumpMessages();

// Pumps messages until done() holds or `rounds` rounds of pumping and a
// short sleep have passed; returns done().
bool PumpUntil(const std::function<bool()>& done, int rounds = 200);

// Pixels of a screen area, top-down rows of 0x00RRGGBB.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What the screen shows of the window (its whole window rectangle), read
// back from the display after the window has painted.
Capture CaptureWindow(HWND hwnd);

// Writes the capture as a PNG file (GDI+'s encoder); false on failure.
bool SavePng(const Capture& capture, const std::string& path);

// Folder for screenshots under the build folder, made when missing:
// <build>/screenshots (as a Windows path).
std::string ScreenshotFolder();

// Reads a PNG file (Windows path) into a capture; false when it cannot be read.
bool LoadPng(const std::string& path, Capture* out);

// The capture taken at 96 DPI before the toolkit scaled with the display,
// toolkit/testing/reference-96dpi/<name>.png; false when there is none.
bool LoadReference96(const std::string& name, Capture* out);

// Empty when the two captures are the same pixel for pixel; else what
// differs: the sizes, or how many pixels and the first of them.
std::string DescribeDifference(const Capture& got, const Capture& want);

class OpenedWindow;

// The fixture skin's form opened, shown in front with the keyboard focus,
// and its first messages handled (a failed open fails the test).
std::unique_ptr<OpenedWindow> OpenShownWindow(const std::string& form);

}  // namespace toolkit::testing
