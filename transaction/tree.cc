/*
 * Lists, deletes, flushes and creates folder trees without entering links. ListTree lists each
 * folder's entries as the find returns them, then descends into its subfolders that are not links.
 * RemoveTree deletes children before their folder and leaves links alone. FlushTree forces every
 * listed plain file to the disk from up to three threads that share one index.
 * MakeFolderChainUnder creates each missing level of a relative path and refuses an existing level
 * that is a link or not a folder.
 */
#include "transaction/tree.h"

#include <atomic>
#include <cwchar>
#include <thread>

#include "system/folder_checks.h"
#include "system/scoped_handle.h"
#include "transaction/held_folder.h"

namespace {

// Flushes waiting together let the file system commit them at once.
constexpr int kFlushThreads = 3;

// The find returns "." and ".." in each folder; listing or deleting them would reach the folder
// itself or its parent.
bool IsDotName(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

// An entry that keep rejects is neither listed nor, if it is a folder, entered. Paths are relative
// to root, for example "a\b\c.dll". A folder whose find fails adds nothing.
void ListUnder(const std::wstring& root, const std::wstring& relative,
               const std::function<bool(const TreeEntry&)>& keep, std::vector<TreeEntry>& entries) {
  const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
  WIN32_FIND_DATAW data;
  ScopedFindHandle find(FindFirstFileW(LongPath(folder + L"\\*").c_str(), &data));
  if (!find) return;
  std::vector<std::wstring> subfolders;
  do {
    if (IsDotName(data.cFileName)) continue;
    TreeEntry entry{relative.empty() ? data.cFileName : relative + L"\\" + data.cFileName, data.dwFileAttributes};
    if (!keep(entry)) continue;
    entries.push_back(entry);
    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLinkEntry(entry.attributes)) {
      subfolders.push_back(entry.path);
    }
  } while (FindNextFileW(find.unsafe_get(), &data));
  // The handle is closed before descending, so only one find handle is open at any depth.
  find.reset();
  for (const std::wstring& sub : subfolders) ListUnder(root, sub, keep, entries);
}

// The read-only flag is cleared first because the disposition is refused on a read-only file. The
// entry goes when the handle closes on return.
bool DeleteByHandle(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(LongPath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  ScopedFileHandle entry(OpenEntryNoFollow(path, DELETE | FILE_READ_ATTRIBUTES));
  if (!entry) return false;
  // The entry opened must be the one the path names: a link that the
  // system followed anyway would lead the deletion elsewhere.
  if (!LeadsStraightTo(entry.unsafe_get(), path)) return false;
  FILE_DISPOSITION_INFO dispose = {TRUE};
  return SetFileInformationByHandle(entry.unsafe_get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

}  // namespace

// False only when root is missing or is not a folder; failures below root just leave entries out.
bool ListTree(const std::wstring& root, const std::function<bool(const TreeEntry&)>& keep,
              std::vector<TreeEntry>& entries) {
  const DWORD attributes = GetFileAttributesW(LongPath(root).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  ListUnder(root, L"", keep, entries);
  return true;
}

bool RemoveTree(const std::wstring& path) {
  const std::wstring literal = LongPath(path);
  const DWORD attributes = GetFileAttributesW(literal.c_str());
  // An entry already gone counts as removed, so removing twice succeeds.
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND ||
                                                    GetLastError() == ERROR_PATH_NOT_FOUND;
  // A link is left where it is: Wine's deletion of a host link may reach
  // what it leads to, and nothing here may.
  if (IsLinkEntry(attributes)) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    WIN32_FIND_DATAW data;
    std::vector<std::wstring> names;
    {
      ScopedFindHandle find(FindFirstFileW((literal + L"\\*").c_str(), &data));
      if (find) {
        do {
          if (!IsDotName(data.cFileName)) names.push_back(data.cFileName);
        } while (FindNextFileW(find.unsafe_get(), &data));
      }
    }
    bool all = true;
    // The call comes before the && so that every child is tried even after one fails. The folder
    // itself is kept when any child remains.
    for (const std::wstring& name : names) all = RemoveTree(path + L"\\" + name) && all;
    if (!all) return false;
  }
  return DeleteByHandle(path, attributes);
}

// ListTree's result is not checked: a missing root gives no files, and the result is 0.
DWORD FlushTree(const std::wstring& root) {
  std::vector<TreeEntry> entries;
  ListTree(root, [](const TreeEntry&) { return true; }, entries);
  std::vector<std::wstring> files;
  for (const TreeEntry& e : entries) {
    if (!(e.attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLinkEntry(e.attributes)) files.push_back(root + L"\\" + e.path);
  }
  std::atomic<size_t> next{0};
  std::atomic<DWORD> failure{0};
  auto flushSome = [&] {
    // Each next++ hands one index to exactly one thread; a thread stops once its index passes the
    // end.
    for (size_t i = next++; i < files.size(); i = next++) {
      const std::wstring path = LongPath(files[i]);
      const DWORD attributes = GetFileAttributesW(path.c_str());
      const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
      // A read-only file is opened for writing only after its flag is cleared. The flag is put
      // back even when the flush failed.
      if (readOnly) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
      ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      DWORD error = 0;
      if (!file || !FlushFileBuffers(file.unsafe_get())) error = GetLastError();
      file.reset();
      if (readOnly) SetFileAttributesW(path.c_str(), attributes);
      DWORD none = 0;
      // Only the first error is kept, because the exchange replaces only 0.
      if (error) failure.compare_exchange_strong(none, error);
    }
  };
  std::vector<std::thread> helpers;
  try {
    // With kFlushThreads at 3, this makes two helpers plus the calling thread.
    for (int i = 0; i < kFlushThreads - 1; ++i) helpers.emplace_back(flushSome);
  } catch (...) {
    // Fewer helpers: the calling thread flushes the rest itself.
  }
  flushSome();
  for (std::thread& helper : helpers) helper.join();
  return failure;
}

// For "a\b", this creates root\a and then root\a\b. An existing folder is accepted, an existing
// non-folder gives ERROR_DIRECTORY, and a link gives ERROR_BAD_PATHNAME, so nothing is later
// placed through it.
DWORD MakeFolderChainUnder(const std::wstring& root, const std::wstring& relative) {
  std::wstring path = root;
  size_t at = 0;
  while (at <= relative.size()) {
    size_t end = relative.find(L'\\', at);
    if (end == std::wstring::npos) end = relative.size();
    path += L"\\" + relative.substr(at, end - at);
    if (!CreateDirectoryW(LongPath(path).c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return error;
      const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
      if (IsLinkEntry(attributes)) return ERROR_BAD_PATHNAME;
    }
    at = end + 1;
  }
  return 0;
}

// "a\b\c.dll" gives "a\b"; "c.dll" gives an empty string, meaning the root itself.
std::wstring ParentOf(const std::wstring& relative) {
  const size_t cut = relative.rfind(L'\\');
  return cut == std::wstring::npos ? std::wstring() : relative.substr(0, cut);
}
