// The demo package's uninstaller: it only says what it is. The uninstall
// record names it, so the package must carry a program of this name.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MessageBoxW(nullptr, L"This demo build of Marrowtide has nothing to uninstall.", L"Marrowtide",
              MB_OK | MB_ICONINFORMATION);
  return 0;
}
