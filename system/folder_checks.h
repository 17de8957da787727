// Checks that a folder path names what it seems to name: the same place
// whatever the current drive and folder, and not a place elsewhere reached
// through a link.
#pragma once

#include <string>

// True for a full path: a drive letter, a colon and a backslash ("C:\apps",
// "D:\"), or a UNC path ("\\server\share\apps"). False for relative and
// drive-relative paths (".", "apps", "C:apps", "\apps"), for the device and
// literal namespaces ("\\.\", "\\?\") and for the empty text. Forward slashes
// count as backslashes, as Windows reads them.
bool IsFullPath(const std::string& path);

// True when the entry at path is a reparse point: a junction, a symbolic link
// or a mount point, which may lead anywhere. False when it does not exist or
// is a plain file or folder.
bool IsReparsePoint(const std::wstring& path);

// True when the way from the drive's root to path passes through a junction,
// symbolic link or mount point: the deepest existing folder of path, opened,
// is not the folder its name spells (its final path differs, letter case and
// short names aside). False when nothing of path exists but its drive.
bool FolderChainHasLink(const std::wstring& path);
