#include "archive/seven_zip_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <windows.h>

#include <memory>
#include <unordered_set>
#include <vector>

#include "archive/entry_path.h"
#include "archive/output_folder.h"
#include "system/scoped_handle.h"

namespace SevenZip {
namespace {

// Large reads keep the number of trips through the file system low; the
// package streams through this buffer and is never held whole in memory.
constexpr size_t kReadBlockSize = 1 << 20;

// The formats tried, by their content, on every archive. Left out on purpose:
// formats that accept an empty or plain-text file ("empty", "raw", mtree,
// which may also name files on this machine), and every compression filter
// that libarchive would run as an outside program when its library is absent.
using FormatSupport = int (*)(struct archive*);
constexpr FormatSupport kFormats[] = {
    archive_read_support_format_zip,  archive_read_support_format_7zip,    archive_read_support_format_rar,
    archive_read_support_format_rar5, archive_read_support_format_tar,     archive_read_support_format_cab,
    archive_read_support_format_iso9660,
};

struct ArchiveReadFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveReadFree>;

enum class EntryKind { Folder, File, Symlink, Hardlink };

// One entry, checked: its names under the output folder and what it makes.
struct Entry {
  EntryKind kind = EntryKind::File;
  std::wstring stored;                  // the path as the archive stores it
  std::vector<std::wstring> parts;      // names under the output folder
  std::vector<std::wstring> linkParts;  // hard link: the names of the file it shares
  std::wstring symlinkTarget;
  uint64_t size = 0;
  bool readOnly = false;
};

int OpenArchive(const std::wstring& path, ArchiveReader& reader) {
  ArchiveReader a(archive_read_new());
  if (!a) return ERROR_NOT_ENOUGH_MEMORY;
  for (FormatSupport support : kFormats) support(a.get());
  if (archive_read_open_filename_w(a.get(), path.c_str(), kReadBlockSize) != ARCHIVE_OK) {
    // libarchive's errno does not tell an unreadable file from an unknown
    // format on every platform: ask the file system.
    ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? ERROR_BAD_FORMAT : ERROR_OPEN_FAILED;
  }
  reader = std::move(a);
  return 0;
}

// The next header: 1 at the end, 0 with *e set, or an error code.
int NextHeader(struct archive* a, struct archive_entry** e) {
  int r = archive_read_next_header(a, e);
  if (r == ARCHIVE_EOF) return 1;
  // A warning concerns the header's extras (a name's character set, for
  // example); the checked wide name below decides.
  return (r == ARCHIVE_OK || r == ARCHIVE_WARN) ? 0 : ERROR_INVALID_DATA;
}

// Fills entry from the header, refusing anything that could be written
// outside the output folder or that cannot be unpacked without a password.
int CheckEntry(struct archive_entry* e, Entry& entry) {
  const wchar_t* name = archive_entry_pathname_w(e);
  if (name == nullptr) return ERROR_INVALID_NAME;
  entry.stored = name;
  if (!SplitEntryPath(entry.stored, entry.parts)) return ERROR_BAD_PATHNAME;
  if (archive_entry_is_encrypted(e)) return ERROR_INVALID_PASSWORD;
  if (const wchar_t* shared = archive_entry_hardlink_w(e)) {
    entry.kind = EntryKind::Hardlink;
    if (!SplitEntryPath(shared, entry.linkParts) || entry.linkParts.empty()) return ERROR_BAD_PATHNAME;
  } else {
    switch (archive_entry_filetype(e)) {
      case AE_IFDIR:
        entry.kind = EntryKind::Folder;
        break;
      case AE_IFREG:
        entry.kind = EntryKind::File;
        break;
      case AE_IFLNK: {
        const wchar_t* target = archive_entry_symlink_w(e);
        if (target == nullptr || !LinkStaysInside(entry.parts, target)) return ERROR_BAD_PATHNAME;
        entry.kind = EntryKind::Symlink;
        entry.symlinkTarget = target;
        break;
      }
      default:
        return ERROR_NOT_SUPPORTED;  // devices, pipes, sockets
    }
  }
  if (entry.kind != EntryKind::Folder && entry.parts.empty()) return ERROR_BAD_PATHNAME;
  entry.size = archive_entry_size_is_set(e) ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
  entry.readOnly = (archive_entry_mode(e) & 0222) == 0;
  return 0;
}

// Reads every header once: checks every entry before anything is written, and
// sums the unpacked sizes.
int Survey(const std::wstring& archivePath, std::vector<std::wstring>& paths, std::vector<uint64_t>& sizes) {
  ArchiveReader reader;
  if (int rc = OpenArchive(archivePath, reader)) return rc;
  struct archive_entry* e = nullptr;
  for (;;) {
    int rc = NextHeader(reader.get(), &e);
    if (rc == 1) break;
    if (rc) return rc;
    Entry entry;
    if ((rc = CheckEntry(e, entry))) return rc;
    paths.push_back(entry.stored);
    sizes.push_back(entry.size);
  }
  return 0;
}

FILETIME ToFileTime(time_t seconds, long nanoseconds) {
  // 100 ns ticks since 1601-01-01.
  ULONGLONG ticks = static_cast<ULONGLONG>(seconds) * 10000000ULL + static_cast<ULONGLONG>(nanoseconds) / 100ULL +
                    116444736000000000ULL;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The times the archive stores; ZIP writes 0 for the ones it lacks.
void SetStoredTimes(HANDLE file, struct archive_entry* e) {
  FILETIME created, accessed, written;
  FILETIME* pc = nullptr;
  FILETIME* pa = nullptr;
  FILETIME* pw = nullptr;
  if (archive_entry_birthtime_is_set(e)) {
    created = ToFileTime(archive_entry_birthtime(e), archive_entry_birthtime_nsec(e));
    pc = &created;
  } else if (archive_entry_ctime_is_set(e) && archive_entry_ctime(e) != 0) {
    created = ToFileTime(archive_entry_ctime(e), archive_entry_ctime_nsec(e));
    pc = &created;
  }
  if (archive_entry_atime_is_set(e) && archive_entry_atime(e) != 0) {
    accessed = ToFileTime(archive_entry_atime(e), archive_entry_atime_nsec(e));
    pa = &accessed;
  }
  if (archive_entry_mtime_is_set(e) && archive_entry_mtime(e) != 0) {
    written = ToFileTime(archive_entry_mtime(e), archive_entry_mtime_nsec(e));
    pw = &written;
  }
  if (pc || pa || pw) SetFileTime(file, pc, pa, pw);
}

DWORD WriteAll(HANDLE file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(file, p, chunk, &done, nullptr)) return GetLastError();
    if (done == 0) return ERROR_WRITE_FAULT;
    p += done;
    size -= done;
  }
  return 0;
}

// A new file at path, opened for writing; never an existing one.
HANDLE CreateNewFile(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The extraction pass: reads the archive again and writes every entry.
class Unpacker {
 public:
  Unpacker(struct archive* a, const std::wstring& archivePath, const std::wstring& root, ProgressCallback& listener)
      : a_(a), archivePath_(archivePath), root_(root), listener_(listener) {}

  int Run() {
    struct archive_entry* e = nullptr;
    for (;;) {
      int rc = NextHeader(a_, &e);
      if (rc == 1) return 0;
      if (rc) return rc;
      Entry entry;
      if ((rc = CheckEntry(e, entry))) return rc;
      if ((rc = WriteEntry(e, entry))) return rc;
    }
  }

 private:
  // Makes root\parts[0]\...\parts[count - 1] and the folders above it,
  // checking that none is a link. A package holds many files per folder: a
  // chain made and checked earlier in this pass is not looked at again.
  DWORD MakeFolders(const std::vector<std::wstring>& parts, size_t count) {
    std::wstring folder = JoinUnder(root_, parts, count);
    if (madeFolders_.count(folder)) return 0;
    if (DWORD rc = MakeFoldersUnder(root_, parts, count)) return rc;
    madeFolders_.insert(std::move(folder));
    return 0;
  }

  int WriteEntry(struct archive_entry* e, const Entry& entry) {
    std::wstring output = JoinUnder(root_, entry.parts, entry.parts.size());
    if (entry.kind == EntryKind::Folder) {
      if (DWORD rc = MakeFolders(entry.parts, entry.parts.size())) return static_cast<int>(rc);
      listener_.OnEntryEnd(output);
      return 0;
    }
    if (!listener_.OnBeforeEntry(archivePath_, entry.stored)) return ERROR_CANCELLED;
    if (DWORD rc = MakeFolders(entry.parts, entry.parts.size() - 1)) return static_cast<int>(rc);

    bool damaged = false;
    if (entry.kind == EntryKind::Hardlink) {
      if (DWORD rc = ClearPlaceForFile(output)) return static_cast<int>(rc);
      if (!NoLinkUnder(root_, entry.linkParts, entry.linkParts.size())) return ERROR_BAD_PATHNAME;
      std::wstring shared = JoinUnder(root_, entry.linkParts, entry.linkParts.size());
      if (!CreateHardLinkW(output.c_str(), shared.c_str(), nullptr)) return static_cast<int>(GetLastError());
    } else {
      // CREATE_NEW never opens what stands in the place (a link planted
      // meanwhile included). The place is cleared only when something is
      // there: in a fresh folder, looking first would cost every file a
      // second lookup of a name that does not exist, which is what a file
      // system that ignores case (Wine's view of the host's) pays most for.
      ScopedFileHandle file(CreateNewFile(output));
      if (!file) {
        if (DWORD rc = ClearPlaceForFile(output)) return static_cast<int>(rc);
        file.reset(CreateNewFile(output));
      }
      if (!file) return static_cast<int>(GetLastError());
      int rc = entry.kind == EntryKind::Symlink ? WriteLinkText(file.unsafe_get(), entry.symlinkTarget)
                                                : CopyData(file.unsafe_get(), entry.size, damaged);
      if (rc) return rc;
      SetStoredTimes(file.unsafe_get(), e);
    }
    if (entry.readOnly && entry.kind != EntryKind::Hardlink) {
      SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    if (!listener_.OnAfterEntry(output, entry.size)) return ERROR_CANCELLED;
    listener_.OnEntryWritten(output, entry.size);
    listener_.OnEntryEnd(output);
    return damaged ? ERROR_CRC : 0;
  }

  // Streams the entry's data into file block by block, reporting progress
  // after each block. damaged: the data failed the archive's integrity check
  // (what was decoded is still written).
  int CopyData(HANDLE file, uint64_t size, bool& damaged) {
    int64_t position = 0;
    for (;;) {
      const void* block = nullptr;
      size_t length = 0;
      la_int64_t offset = 0;
      int r = archive_read_data_block(a_, &block, &length, &offset);
      if (r == ARCHIVE_EOF) {
        // Only now has the reader consumed the entry's last block: report
        // again, so that a stored archive ends at its full size.
        Progress();
        break;
      }
      if (r == ARCHIVE_WARN) {
        damaged = true;
      } else if (r != ARCHIVE_OK) {
        return ERROR_INVALID_DATA;
      }
      if (length == 0) continue;
      if (offset != position) {  // a hole of a sparse entry
        LARGE_INTEGER to;
        to.QuadPart = offset;
        if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) return static_cast<int>(GetLastError());
        position = offset;
      }
      if (DWORD rc = WriteAll(file, block, length)) return static_cast<int>(rc);
      position += static_cast<int64_t>(length);
      written_ += length;
      Progress();
    }
    if (static_cast<uint64_t>(position) < size) {  // a sparse entry ending in a hole
      LARGE_INTEGER to;
      to.QuadPart = static_cast<LONGLONG>(size);
      if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
        return static_cast<int>(GetLastError());
      }
    }
    return 0;
  }

  void Progress() { listener_.OnArchiveProgress(static_cast<uint64_t>(archive_filter_bytes(a_, -1)), written_); }

  // No link is made on this system: a symbolic link that stays inside the
  // folder becomes a small file holding its target, in UTF-8.
  static int WriteLinkText(HANDLE file, const std::wstring& target) {
    int n = WideCharToMultiByte(CP_UTF8, 0, target.data(), static_cast<int>(target.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, target.data(), static_cast<int>(target.size()), text.data(), n, nullptr,
                        nullptr);
    return static_cast<int>(WriteAll(file, text.data(), text.size()));
  }

  struct archive* a_;
  const std::wstring& archivePath_;
  const std::wstring& root_;
  ProgressCallback& listener_;
  std::unordered_set<std::wstring> madeFolders_;
  uint64_t written_ = 0;
};

}  // namespace

void SevenZipExtractor::SetArchivePath(const std::wstring& path) { archivePath_ = path; }

int SevenZipExtractor::ExtractArchive(const std::wstring& outputFolder, ProgressCallback* listener) {
  ProgressCallback silent;
  ProgressCallback& notify = listener ? *listener : silent;

  std::vector<std::wstring> paths;
  std::vector<uint64_t> sizes;
  if (int rc = Survey(archivePath_, paths, sizes)) return Finish(rc);
  if (notify.OnEntryCount(paths.size()) && !notify.OnEntryList(paths, sizes)) return Finish(ERROR_CANCELLED);
  uint64_t total = 0;
  for (uint64_t size : sizes) total += size;
  notify.OnArchiveTotal(archivePath_, total);

  if (DWORD rc = CreateFolderChain(outputFolder)) return Finish(static_cast<int>(rc));
  ArchiveReader reader;
  if (int rc = OpenArchive(archivePath_, reader)) return Finish(rc);
  return Finish(Unpacker(reader.get(), archivePath_, outputFolder, notify).Run());
}

int SevenZipExtractor::Finish(int code) {
  errorCode_ = code;
  errorMessage_.clear();
  if (code == 0) return 0;
  wchar_t text[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, sizeof(text) / sizeof(text[0]), nullptr);
  errorMessage_.assign(text, n);
  while (!errorMessage_.empty() && (errorMessage_.back() == L'\n' || errorMessage_.back() == L'\r')) {
    errorMessage_.pop_back();
  }
  return code;
}

}  // namespace SevenZip
