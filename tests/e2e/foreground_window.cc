// Prints the window class of the foreground window (the one that receives
// the user's keyboard input), or nothing when there is none: the end-to-end
// tests ask it which program is in front. A console program, so that Wine
// passes its output on.
#include <windows.h>

#include <cstdio>

int main() {
  HWND window = GetForegroundWindow();
  char name[256] = {};
  if (window && GetClassNameA(window, name, sizeof(name)) > 0) std::fputs(name, stdout);
  std::fputc('\n', stdout);
  return 0;
}
