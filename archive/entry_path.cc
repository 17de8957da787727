#include "archive/entry_path.h"

#include <cwchar>
#include <cwctype>

namespace SevenZip {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Characters Windows refuses in a file name; ':' also names drives and streams.
bool IsForbiddenChar(wchar_t c) { return c < 0x20 || std::wcschr(L"<>:\"|?*", c) != nullptr; }

// Names that Windows resolves to a device wherever they stand, with any
// extension and trailing spaces: writing to them leaves the folder.
bool IsDeviceName(const std::wstring& name) {
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
  for (const wchar_t* d : kDevices) {
    if (base == d) return true;
  }
  // Windows takes the superscript digits one, two and three (U+00B9,
  // U+00B2, U+00B3) for 1, 2 and 3 in these names.
  const bool port = base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0);
  return port && ((base[3] >= L'1' && base[3] <= L'9') || base[3] == L'\u00B9' || base[3] == L'\u00B2' ||
                  base[3] == L'\u00B3');
}

// "..", "...", ". ." and the like: Windows collapses trailing dots and spaces,
// so any of them may be taken as the parent folder.
bool IsOnlyDotsAndSpaces(const std::wstring& name) {
  return name.find_first_not_of(L". ") == std::wstring::npos;
}

std::vector<std::wstring> SplitAtSeparators(const std::wstring& path) {
  std::vector<std::wstring> names;
  std::wstring current;
  for (wchar_t c : path) {
    if (IsSeparator(c)) {
      names.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  names.push_back(current);
  return names;
}

}  // namespace

bool SplitEntryPath(const std::wstring& stored, std::vector<std::wstring>& parts) {
  parts.clear();
  if (stored.empty() || IsSeparator(stored[0])) return false;
  for (const std::wstring& name : SplitAtSeparators(stored)) {
    if (name.empty() || name == L".") continue;
    for (wchar_t c : name) {
      if (IsForbiddenChar(c)) return false;
    }
    if (IsOnlyDotsAndSpaces(name) || IsDeviceName(name)) return false;
    parts.push_back(name);
  }
  return true;
}

bool LinkStaysInside(const std::vector<std::wstring>& linkParts, const std::wstring& target) {
  if (linkParts.empty() || target.empty() || IsSeparator(target[0])) return false;
  // Depth below the output folder of the folder that holds the link.
  long depth = static_cast<long>(linkParts.size()) - 1;
  for (const std::wstring& name : SplitAtSeparators(target)) {
    if (name.empty() || name == L".") continue;
    if (name.find(L':') != std::wstring::npos) return false;
    if (name == L"..") {
      if (--depth < 0) return false;
    } else if (IsOnlyDotsAndSpaces(name)) {
      return false;
    } else {
      ++depth;
    }
  }
  return true;
}

}  // namespace SevenZip
