// Checks that a folder path names what it seems to name: the same place
// whatever the current drive and folder, and not a place elsewhere reached
// through a link.
#pragma once

#include <windows.h>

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

// path in the literal form (\\?\C:\..., \\?\UNC\server\share\...) that the
// wide functions take beyond MAX_PATH; a path already in that form stays.
// path must be a full path.
std::wstring LongPath(const std::wstring& path);

// path without the slashes that end it; a drive's root ("C:\") keeps its
// backslash, since "C:" names the drive's current folder.
std::wstring WithoutTrailingSlash(std::wstring path);

// True when the open entry is what path names, reached straight: it is no
// link itself, and its final path is path (letter case and short names
// aside), so no junction, symbolic link or mount point stands on the way.
// Windows opens a link itself under FILE_FLAG_OPEN_REPARSE_POINT and says so
// in its attributes; Wine follows a host link even then, and the final path
// shows where it led.
bool LeadsStraightTo(HANDLE entry, const std::wstring& path);

// True when the way from the drive's root to path passes through a junction,
// symbolic link or mount point: the deepest existing folder of path, opened,
// is not the folder its name spells (its final path differs, letter case and
// short names aside). False when nothing of path exists but its drive.
bool FolderChainHasLink(const std::wstring& path);
