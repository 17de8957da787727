// Walking and removing trees inside the install folder by their wide names,
// never through a link.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// One entry of a tree, relative to its root.
struct TreeEntry {
  std::wstring path;  // relative, backslashes
  DWORD attributes;
};

// Lists the tree under root, parents before their children, in the order the
// file system gives. descend(entry) decides for each entry whether it is
// listed (and, for a folder, entered); links are listed, never entered.
// False when root cannot be listed.
bool ListTree(const std::wstring& root, const std::function<bool(const TreeEntry&)>& keep,
              std::vector<TreeEntry>& entries);

// True when the entry's attributes mark a junction, symbolic link or mount point.
inline bool IsLinkEntry(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// Removes path and, for a folder, everything in it. A file or folder is
// deleted through a handle opened on the entry itself
// (FILE_FLAG_OPEN_REPARSE_POINT) after checking that the handle is the entry
// the path names; a link is neither followed nor removed. Best effort: true
// when nothing is left.
bool RemoveTree(const std::wstring& path);

// Flushes every file under root to the disk, several at a time (a file
// system with a journal commits the flushes that wait together at once). A
// read-only file loses the attribute for its flush and gets it back. 0 or
// the first error.
DWORD FlushTree(const std::wstring& root);

// Makes root\a, root\a\b, ... for the folders of relative (all of its
// parts). 0 or the system's error.
DWORD MakeFolderChainUnder(const std::wstring& root, const std::wstring& relative);

// The folder part of a relative path ("" at the top).
std::wstring ParentOf(const std::wstring& relative);
