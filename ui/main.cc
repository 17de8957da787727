// The installer's entry point.
#include <windows.h>

#include "system/scoped_handle.h"
#include "ui/dll_search.h"

namespace {

// Static initialisers run before WinMain, and some of them (libcurl's global
// set-up) may load DLLs: the search is narrowed before any of them runs.
__attribute__((constructor(101))) void RestrictDllSearchBeforeStaticInit() {
  RestrictDllSearchToSystemFolder();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictDllSearchToSystemFolder();
  ScopedComInit com;
  if (FAILED(com.result())) return 0;
  return 0;
}
