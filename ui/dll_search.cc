#include "ui/dll_search.h"

#include <windows.h>

DllSearchRestriction RestrictDllSearchToSystemFolder() {
  // Looked up at run time: a Windows 7 without its loader update lacks the
  // export, and a static import of it would stop the program from starting.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  FARPROC proc = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  if (proc) {
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(proc));
    if (setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return DllSearchRestriction::SystemFolderOnly;
  }
  // The fallback takes the current folder out of the search; the program's
  // own folder stays in it, which only the loader update can change.
  return SetDllDirectoryA("") ? DllSearchRestriction::CurrentFolderRemoved : DllSearchRestriction::None;
}
