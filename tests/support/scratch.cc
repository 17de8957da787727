/*
 * Helpers for tests under Wine. Dir makes a fresh folder under C:\marrowtide-tests. RemoveTree and
 * ListTree walk folders with the wide Find functions and turn names into narrow text only for
 * output. Neither walk enters a reparse point: ListTree lists it and RemoveTree removes just the
 * link. ReadFile and WriteFile use binary streams, and FromHost maps a host path onto Wine's Z:
 * drive.
 */
#include "tests/support/scratch.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace scratch {
namespace {

// Names read from the disk are handled as the wide names they are: through the
// narrow functions, a name such as U+FF0E U+FF0E U+FF3C comes back best-fit
// mapped as "..\" and would lead the walk out of the folder.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The explicit length means the result has no terminator; measuring first sizes the buffer
  // exactly.
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// For display only: a character the code page lacks becomes '?', never a
// look-alike.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The same measure-then-fill pattern as Wide; WC_NO_BEST_FIT_CHARS makes U+FF0E come out as '?',
  // not '.'.
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The Find functions return "." and ".." entries; descending into them would revisit the folder
// itself or climb to its parent.
bool IsDots(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

// rel is empty or ends with '\', so root plus rel plus "*" lists one folder: rel "a\" searches
// root\a\*.
void Walk(const std::wstring& root, const std::wstring& rel, std::vector<std::string>& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((root + L"\\" + rel + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (IsDots(fd.cFileName)) continue;
    std::wstring name = fd.cFileName;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out.push_back(Narrow(rel + name + L"\\"));
      // A reparse point is listed but not entered, so a link to a folder outside root is never
      // walked.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) Walk(root, rel + name + L"\\", out);
    } else {
      out.push_back(Narrow(rel + name));
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

void RemoveTreeW(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  // Clears read-only so that the delete below can succeed, while keeping the directory bit that
  // the branch test reads from attrs.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL | (attrs & FILE_ATTRIBUTE_DIRECTORY));
  // Children are removed first because RemoveDirectoryW removes only an empty folder.
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (!IsDots(fd.cFileName)) RemoveTreeW(path + L"\\" + fd.cFileName);
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
  } else if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(path.c_str());  // a link: remove the link, not its target
  } else {
    DeleteFileW(path.c_str());
  }
}

}  // namespace

std::string Dir(const std::string& name) {
  // Makes the shared parent on each call; failure because it already exists is ignored.
  CreateDirectoryA("C:\\marrowtide-tests", nullptr);
  std::string dir = "C:\\marrowtide-tests\\" + name;
  RemoveTree(dir);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

void RemoveTree(const std::string& path) { RemoveTreeW(Wide(path)); }

std::string ReadFile(const std::string& path) {
  // An unopened file supplies no bytes, so an unreadable path yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // False when the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> out;
  Walk(Wide(root), L"", out);
  // Byte order puts a folder's own entry "a\" before its contents such as "a\b", since the prefix
  // sorts first.
  std::sort(out.begin(), out.end());
  return out;
}

std::string FromHost(const std::string& hostPath) {
  std::string out = "Z:" + hostPath;
  // For example, "/tmp/x" becomes "Z:\tmp\x".
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

}  // namespace scratch
