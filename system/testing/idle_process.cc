// A program that only waits, for tests that terminate processes by name or
// need an executable to point at. It ends by itself after two minutes, so a
// failed test never leaves it behind for long.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Sleep(120 * 1000);
  return 0;
}
