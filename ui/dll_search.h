// Keeps a DLL planted beside the installer (a downloads folder is full of
// them) out of the process: the DLL search is narrowed to the system folder
// before anything loads a DLL by name.
#pragma once

// How far the DLL search could be narrowed.
enum class DllSearchRestriction {
  SystemFolderOnly,      // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) took effect
  CurrentFolderRemoved,  // a system without it (Windows 7 before KB2533623): SetDllDirectoryA("")
  None,                  // neither call succeeded
};

// Restricts the DLL search of the whole process; safe to call more than once.
DllSearchRestriction RestrictDllSearchToSystemFolder();
