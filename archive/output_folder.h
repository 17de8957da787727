// The output side of an extraction: folders made under the output folder
// without ever passing through a junction or symbolic link, and the place of
// a file cleared for its new copy. Results are 0 or a Windows error code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace SevenZip {

// root + "\" + parts[0] + "\" + ... + parts[count - 1]; in the literal
// form (\\?\) once it reaches MAX_PATH characters.
std::wstring JoinUnder(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count);

// Makes folder and every missing folder above it. 0, or ERROR_CREATE_FAILED
// when it cannot be made or a file stands in its place.
DWORD CreateFolderChain(const std::wstring& folder);

// Makes the folders root\parts[0], ..., root\parts[0]\...\parts[count - 1].
// 0; ERROR_BAD_PATHNAME when one of them is a junction or symbolic link
// (writing through it could land outside root); ERROR_CREATE_FAILED when one
// cannot be made or a file stands in its place.
DWORD MakeFoldersUnder(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count);

// True when none of root\parts[0], ... up to count names is a junction or
// symbolic link (missing ones are no links).
bool NoLinkUnder(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count);

// Removes the file at path so that a new one can be created there (a link
// there is removed itself, never its target; a read-only file loses the
// attribute first, and gets it back if it still cannot be removed). 0 when
// the place is free; ERROR_ALREADY_EXISTS when a folder stands there; the
// system's error when the file cannot be removed.
DWORD ClearPlaceForFile(const std::wstring& path);

}  // namespace SevenZip
