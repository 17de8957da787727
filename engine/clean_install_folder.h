// Clearing of the install folder before the package is unpacked into it.
#pragma once

#include <string>

// Deletes every file in folder and its subfolders (depth first, in the order
// the file system lists them), keeping the folders themselves. Untouched:
// "." and "..", entries with the system, temporary or encrypted attribute,
// junctions and symbolic links (never entered, never deleted), and, unless
// removeProtected, every file or folder named ".license", "set.ini", "hw.db"
// or "marrowtide.zip" (exact, case-sensitive). Names are read and used as
// wide names throughout. A read-only file loses the attribute and is deleted
// like any other. Files that cannot be deleted stay silently, as they were;
// an empty or unreadable folder deletes nothing. Returns 1.
int CleanInstallFolder(const std::string& folder, bool removeProtected);
