// The rules that keep every archive entry inside the output folder: an
// entry's stored path, and the target of a link entry, are turned into plain
// folder and file names, or refused.
#pragma once

#include <string>
#include <vector>

namespace SevenZip {

// Splits a stored entry path at '/' and '\' into names that can only lie
// under the output folder; "." and empty names are dropped. False (parts
// unspecified) for a path that starts with a separator (absolute, UNC), holds
// a ':' (drive letter, stream), a name of only dots and spaces ("..", "..."),
// a device name (CON, NUL, COM1, ..., COM¹, LPT³) or a character no file
// name may hold.
bool SplitEntryPath(const std::wstring& stored, std::vector<std::wstring>& parts);

// True when a symbolic link stored at linkParts (its names under the output
// folder, the link's own name last) with the given target stays inside the
// output folder: a relative target whose ".." never climbs above the folder.
bool LinkStaysInside(const std::vector<std::wstring>& linkParts, const std::wstring& target);

}  // namespace SevenZip
