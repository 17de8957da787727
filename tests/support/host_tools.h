// The host side of the Wine test prefix, for what a Windows program under
// Wine 8 cannot make itself: symbolic links (Wine shows a host link to a
// folder as a reparse point, the way Windows shows a junction).
#pragma once

#include <string>
#include <vector>

namespace host {

// The host path of a Windows path in the test prefix; empty when Wine has none.
std::string PathOf(const std::string& windowsPath);

// Runs a host program (argv[0] a host path) and waits; its exit code, or -1
// when it could not be started.
int Run(const std::vector<std::string>& argv);

// Makes a host symbolic link at windowsLink (replacing one there) whose
// target is the host text target. True on success.
bool MakeSymlink(const std::string& target, const std::string& windowsLink);

// Removes a file or folder tree from the host side, never following links
// (Wine's own deletion of a host link removes its target).
bool RemoveTree(const std::string& windowsPath);

}  // namespace host
