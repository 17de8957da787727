// Scratch folders and small file helpers for tests that run under Wine.
#pragma once

#include <string>
#include <vector>

namespace scratch {

// A fresh, empty folder C:\marrowtide-tests\<name> in the test prefix; whatever
// an earlier run left there is removed first.
std::string Dir(const std::string& name);

// Removes a file or a whole folder tree (read-only files included; links
// removed, never followed; names read from the disk used as the wide names
// they are); missing is fine.
void RemoveTree(const std::string& path);

std::string ReadFile(const std::string& path);  // empty when unreadable
bool WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Relative paths of every file and folder under root, '\'-separated, sorted;
// folders end with '\'. Links are listed, not entered; a character of a name
// that the ANSI code page lacks shows as '?'.
std::vector<std::string> ListTree(const std::string& root);

// The Windows path of a host path (Wine maps the host's / to Z:\).
std::string FromHost(const std::string& hostPath);

}  // namespace scratch
