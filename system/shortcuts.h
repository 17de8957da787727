// Shell-link (.lnk) shortcuts for all users of the machine, written through
// the shell's link object. Narrow texts are in the ANSI code page.
#pragma once

#include <string>

// Writes linkPath (full path ending in ".lnk") pointing at target, with the
// target's folder as working folder, icon iconIndex of the target and the
// description bytes C3 E8 CA F6; an existing file is overwritten. COM is
// initialised and released around the call. 0 when the link object was asked
// to save (the save's own outcome is not examined); the failing HRESULT when
// the link object or its IPersistFile could not be had; 87
// (ERROR_INVALID_PARAMETER) for an empty target or a link path the ANSI code
// page cannot convert; 206 (ERROR_FILENAME_EXCED_RANGE) when target or
// linkPath is longer than 259 characters, which a link cannot hold whole.
int CreateShellLink(const std::string& target, const std::string& linkPath, int iconIndex);

// Writes "<common desktop>\<name>.lnk" with CreateShellLink and tells the
// shell a file was created there, whether or not it was written. Does nothing
// when the common desktop folder cannot be resolved.
void CreateDesktopShortcut(const std::string& target, const std::string& name, int iconIndex);

// The same at the top level of the common Start menu folder.
void CreateStartMenuShortcut(const std::string& target, const std::string& name, int iconIndex);
