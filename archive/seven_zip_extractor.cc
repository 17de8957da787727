#include "archive/seven_zip_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "archive/archive_source.h"
#include "archive/block_pool.h"
#include "archive/bounded_queue.h"
#include "archive/entry_path.h"
#include "archive/output_folder.h"
#include "archive/system_time_zone.h"
#include "system/scoped_handle.h"
#include "system/text_conversion.h"

namespace SevenZip {
namespace {

// Large reads keep the number of trips through the file system low; the
// package streams through this buffer and is never held whole in memory.
constexpr size_t kReadBlockSize = 256 << 10;

// The one format read: a package is a ZIP, and the content decides, not the
// name. Every other reader libarchive has (TAR, 7z, RAR, CAB, ISO 9660, and
// the formats that accept an empty or plain-text file) would only be more
// parser code run as administrator on bytes from the network. ZIP is read
// through its central directory only: the streaming reader walks the local
// headers and takes an archive cut short between two entries for a whole
// one, so a package that lost its last files would install without them.
using FormatSupport = int (*)(struct archive*);
constexpr FormatSupport kFormats[] = {archive_read_support_format_zip_seekable};

void SupportFormats(struct archive* a) {
  for (FormatSupport support : kFormats) support(a);
}

enum class EntryKind { Folder, File, Symlink, Hardlink };

// One entry, checked: its names under the output folder and what it makes.
struct Entry {
  EntryKind kind = EntryKind::File;
  std::wstring stored;                  // the path as the archive stores it
  std::vector<std::wstring> parts;      // names under the output folder
  std::vector<std::wstring> linkParts;  // hard link: the names of the file it shares
  std::wstring symlinkTarget;
  uint64_t size = 0;
  bool sparse = false;  // holes may stand where no data is stored
  bool readOnly = false;
};

// The archive file, open for one extraction: the caller's handle, or a file
// opened by path that nobody may write while it is read.
class ArchiveFile {
 public:
  ArchiveFile(HANDLE given, const std::wstring& path) : handle_(given) {
    if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
      owned_.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
      handle_ = owned_.unsafe_get();
    }
  }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE unsafe_get() const { return handle_; }

 private:
  ScopedFileHandle owned_;
  HANDLE handle_;
};

// A reader over the whole archive, from its first byte: each pass opens one.
struct OpenedArchive {
  std::unique_ptr<ArchiveSource> source;  // declared first: outlives the reader
  ArchiveReader reader;
};

int OpenArchive(const ArchiveFile& file, OpenedArchive& opened) {
  if (!file.ok()) return ERROR_OPEN_FAILED;
  opened.source.reset(new (std::nothrow) ArchiveSource(file.unsafe_get(), kReadBlockSize));
  if (!opened.source) return ERROR_NOT_ENOUGH_MEMORY;
  return opened.source->Open(SupportFormats, opened.reader);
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
  // A file's data is held to the size its header declares, so the size
  // must be declared (every ZIP, tar and 7z header does).
  if (entry.kind == EntryKind::File && (!archive_entry_size_is_set(e) || archive_entry_size(e) < 0)) {
    return ERROR_INVALID_DATA;
  }
  entry.size = archive_entry_size_is_set(e) ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
  entry.sparse = archive_entry_sparse_count(e) > 0;
  entry.readOnly = (archive_entry_mode(e) & 0222) == 0;
  return 0;
}

// Reads every header once: checks every entry before anything is written.
int Survey(const ArchiveFile& file, std::vector<Entry>& entries) {
  OpenedArchive opened;
  if (int rc = OpenArchive(file, opened)) return rc;
  struct archive_entry* e = nullptr;
  for (;;) {
    int rc = NextHeader(opened.reader.get(), &e);
    if (rc == 1) break;
    if (rc) return rc;
    Entry entry;
    if ((rc = CheckEntry(e, entry))) return rc;
    entries.push_back(std::move(entry));
  }
  return 0;
}

FILETIME ToFileTime(time_t seconds, long nanoseconds) {
  // 100 ns ticks since 1601-01-01.
  ULONGLONG ticks = static_cast<ULONGLONG>(seconds) * 10000000ULL + static_cast<ULONGLONG>(nanoseconds) / 100ULL +
                    116444736000000000ULL;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The times the archive stores for an entry; ZIP writes 0 for the ones it lacks.
struct StoredTimes {
  FILETIME created{}, accessed{}, written{};
  bool hasCreated = false, hasAccessed = false, hasWritten = false;
};

StoredTimes TimesOf(struct archive_entry* e) {
  StoredTimes t;
  if (archive_entry_birthtime_is_set(e)) {
    t.created = ToFileTime(archive_entry_birthtime(e), archive_entry_birthtime_nsec(e));
    t.hasCreated = true;
  } else if (archive_entry_ctime_is_set(e) && archive_entry_ctime(e) != 0) {
    t.created = ToFileTime(archive_entry_ctime(e), archive_entry_ctime_nsec(e));
    t.hasCreated = true;
  }
  if (archive_entry_atime_is_set(e) && archive_entry_atime(e) != 0) {
    t.accessed = ToFileTime(archive_entry_atime(e), archive_entry_atime_nsec(e));
    t.hasAccessed = true;
  }
  if (archive_entry_mtime_is_set(e) && archive_entry_mtime(e) != 0) {
    t.written = ToFileTime(archive_entry_mtime(e), archive_entry_mtime_nsec(e));
    t.hasWritten = true;
  }
  return t;
}

void SetStoredTimes(HANDLE file, const StoredTimes& t) {
  if (!t.hasCreated && !t.hasAccessed && !t.hasWritten) return;
  SetFileTime(file, t.hasCreated ? &t.created : nullptr, t.hasAccessed ? &t.accessed : nullptr,
              t.hasWritten ? &t.written : nullptr);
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

// What the reading thread hands to the writing thread, in archive order:
// for every entry an Entry piece, for a file its Data pieces and an EntryEnd
// piece; after the last entry an End piece, or a Failure piece where reading
// failed.
struct Piece {
  enum class Kind { Entry, Data, EntryEnd, End, Failure };
  Kind kind = Kind::End;
  Entry entry;              // Entry
  StoredTimes times;        // Entry
  char* block = nullptr;    // Data: length decoded bytes at offset, in a block of the pool
  size_t length = 0;        // Data
  int64_t offset = 0;       // Data
  uint64_t consumed = 0;    // Data, EntryEnd: archive bytes consumed so far
  bool damaged = false;     // EntryEnd: the data failed the integrity check
  int error = 0;            // Failure
};

// The decoded bytes one side may run ahead of the other: enough to keep both
// busy, little beside the rest of the installer's memory.
constexpr size_t kHandOverBlockSize = 128 << 10;
constexpr size_t kHandOverBlocks = 8;

// The extraction pass, on two threads: a reading thread decodes the archive
// (decompression is most of the work for a compressed package) while the
// caller's thread creates the folders and files, writes them and notifies
// the listener, in archive order, exactly as one thread would. Under Wine
// each file costs several round trips to the wineserver; the decoding of the
// next entries goes on meanwhile.
class Unpacker {
 public:
  Unpacker(struct archive* a, const std::wstring& archivePath, const std::wstring& root, ProgressCallback& listener,
           std::vector<StagedRecord>* records = nullptr)
      : records_(records),
        a_(a),
        archivePath_(archivePath),
        root_(root),
        listener_(listener),
        pool_(kHandOverBlockSize, kHandOverBlocks),
        queue_(kHandOverBlockSize * kHandOverBlocks) {}

  int Run() {
    if (!pool_.ok()) return ERROR_NOT_ENOUGH_MEMORY;
    std::thread reader;
    try {
      reader = std::thread(&Unpacker::Read, this);
    } catch (...) {
      return ERROR_NOT_ENOUGH_MEMORY;  // no thread could be made: nothing was written
    }
    int rc;
    try {
      rc = Write();
    } catch (...) {  // memory for a name: the reader must still be stopped and joined
      rc = ERROR_NOT_ENOUGH_MEMORY;
    }
    queue_.Close();  // stops the reader wherever it is
    pool_.Close();
    reader.join();
    return rc;
  }

 private:
  // ---- the reading thread

  void Read() {
    try {
      ReadAll();
    } catch (...) {  // memory for a piece: reported as a failure where it happened
      Piece failure;
      failure.kind = Piece::Kind::Failure;
      failure.error = ERROR_NOT_ENOUGH_MEMORY;
      queue_.Push(std::move(failure), 0);
    }
  }

  void ReadAll() {
    struct archive_entry* e = nullptr;
    for (;;) {
      Piece piece;
      int rc = NextHeader(a_, &e);
      if (rc == 1) {
        queue_.Push(std::move(piece), 0);  // End
        return;
      }
      if (rc == 0) rc = CheckEntry(e, piece.entry);
      if (rc) {
        Fail(rc);
        return;
      }
      piece.kind = Piece::Kind::Entry;
      piece.times = TimesOf(e);
      const EntryKind kind = piece.entry.kind;
      if (!queue_.Push(std::move(piece), 0)) return;
      if (kind == EntryKind::File && !ReadData()) return;
    }
  }

  // The data of the current file entry, block by block, then its EntryEnd.
  // False when the hand-over ended (closed, a failure, or damaged data, after
  // which the writer stops).
  bool ReadData() {
    bool damaged = false;
    for (;;) {
      const void* block = nullptr;
      size_t length = 0;
      la_int64_t offset = 0;
      int r = archive_read_data_block(a_, &block, &length, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r == ARCHIVE_WARN) {
        damaged = true;
      } else if (r != ARCHIVE_OK) {
        Fail(ERROR_INVALID_DATA);
        return false;
      }
      const uint64_t consumed = static_cast<uint64_t>(archive_filter_bytes(a_, -1));
      // The block stays valid only until the next read: copied, in pieces
      // of the pool's block size.
      for (size_t done = 0; done < length;) {
        Piece piece;
        piece.kind = Piece::Kind::Data;
        piece.block = pool_.Take();
        if (!piece.block) return false;  // the writer has stopped
        piece.length = std::min(length - done, pool_.blockSize());
        std::memcpy(piece.block, static_cast<const char*>(block) + done, piece.length);
        piece.offset = offset + static_cast<la_int64_t>(done);
        piece.consumed = consumed;
        done += piece.length;
        const size_t bytes = piece.length;
        if (!queue_.Push(std::move(piece), bytes)) return false;
      }
    }
    Piece end;
    end.kind = Piece::Kind::EntryEnd;
    // Only now has the reader consumed the entry's last block.
    end.consumed = static_cast<uint64_t>(archive_filter_bytes(a_, -1));
    end.damaged = damaged;
    return queue_.Push(std::move(end), 0) && !damaged;
  }

  void Fail(int code) {
    Piece failure;
    failure.kind = Piece::Kind::Failure;
    failure.error = code;
    queue_.Push(std::move(failure), 0);
  }

  // ---- the writing thread (the caller's)

  int Write() {
    Piece piece;
    for (;;) {
      // Only this side closes the queue; the reading side breaks it when it
      // has no memory left for a piece.
      if (!queue_.Pop(piece)) return queue_.broken() ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA;
      int rc = 0;
      switch (piece.kind) {
        case Piece::Kind::End:
          return 0;
        case Piece::Kind::Failure:
          return piece.error;
        case Piece::Kind::Entry:
          rc = BeginEntry(piece);
          break;
        case Piece::Kind::Data:
          rc = WriteData(piece);
          break;
        case Piece::Kind::EntryEnd:
          rc = EndEntry(piece);
          break;
      }
      if (rc) return rc;
    }
  }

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

  // Everything of an entry up to its data: a folder or link is complete
  // here, a file is created and open for its Data pieces.
  int BeginEntry(Piece& piece) {
    entry_ = std::move(piece.entry);
    times_ = piece.times;
    output_ = JoinUnder(root_, entry_.parts, entry_.parts.size());
    if (entry_.kind == EntryKind::Folder) {
      if (DWORD rc = MakeFolders(entry_.parts, entry_.parts.size())) return static_cast<int>(rc);
      if (records_) records_->push_back({entry_.stored, 0, 0, true});
      listener_.OnEntryEnd(output_);
      return 0;
    }
    if (!listener_.OnBeforeEntry(archivePath_, entry_.stored)) return ERROR_CANCELLED;
    if (DWORD rc = MakeFolders(entry_.parts, entry_.parts.size() - 1)) return static_cast<int>(rc);

    if (entry_.kind == EntryKind::Hardlink) {
      if (DWORD rc = ClearPlaceForFile(output_)) return static_cast<int>(rc);
      if (!NoLinkUnder(root_, entry_.linkParts, entry_.linkParts.size())) return ERROR_BAD_PATHNAME;
      std::wstring shared = JoinUnder(root_, entry_.linkParts, entry_.linkParts.size());
      if (!CreateHardLinkW(output_.c_str(), shared.c_str(), nullptr)) return static_cast<int>(GetLastError());
      return FinishEntry(false);
    }
    // CREATE_NEW never opens what stands in the place (a link planted
    // meanwhile included). The place is cleared only when something is
    // there: in a fresh folder, looking first would cost every file a second
    // lookup of a name that does not exist, which is what a file system that
    // ignores case (Wine's view of the host's) pays most for.
    file_.reset(CreateNewFile(output_));
    if (!file_) {
      if (DWORD rc = ClearPlaceForFile(output_)) return static_cast<int>(rc);
      file_.reset(CreateNewFile(output_));
    }
    if (!file_) return static_cast<int>(GetLastError());
    position_ = 0;
    crc_ = 0;
    if (entry_.kind == EntryKind::Symlink) {
      if (int rc = WriteLinkText(file_.unsafe_get(), entry_.symlinkTarget)) return rc;
      SetStoredTimes(file_.unsafe_get(), times_);
      file_.reset();
      return FinishEntry(false);
    }
    return 0;  // a file: its data and EntryEnd follow
  }

  // One decoded block of the open file, then a progress report.
  int WriteData(const Piece& piece) {
    struct GiveBack {
      BlockPool& pool;
      char* block;
      ~GiveBack() { pool.Give(block); }
    } giveBack{pool_, piece.block};
    // Nothing is written past the size the header declares.
    if (piece.offset < 0 || static_cast<uint64_t>(piece.offset) + piece.length > entry_.size) {
      return ERROR_INVALID_DATA;
    }
    if (piece.offset != position_) {  // a hole of a sparse entry
      LARGE_INTEGER to;
      to.QuadPart = piece.offset;
      if (!SetFilePointerEx(file_.unsafe_get(), to, nullptr, FILE_BEGIN)) return static_cast<int>(GetLastError());
      position_ = piece.offset;
    }
    if (DWORD rc = WriteAll(file_.unsafe_get(), piece.block, piece.length)) return static_cast<int>(rc);
    if (records_) crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(piece.block), static_cast<uInt>(piece.length));
    position_ += static_cast<int64_t>(piece.length);
    written_ += piece.length;
    listener_.OnArchiveProgress(piece.consumed, written_);
    return 0;
  }

  // The open file is complete: its size, times and attributes, then the
  // listener. damaged: what was decoded is kept, and the extraction stops.
  int EndEntry(const Piece& piece) {
    // Reported again, so that a stored archive ends at its full size.
    listener_.OnArchiveProgress(piece.consumed, written_);
    // Less data than declared: only a sparse entry may end in a hole. Any
    // other entry that falls short lies about its size (a few bytes
    // declaring 4 GiB would otherwise make a file of 4 GiB); it stays as
    // written, and the extraction stops.
    if (static_cast<uint64_t>(position_) < entry_.size && !entry_.sparse) return ERROR_INVALID_DATA;
    if (static_cast<uint64_t>(position_) < entry_.size) {  // a sparse entry ending in a hole
      LARGE_INTEGER to;
      to.QuadPart = static_cast<LONGLONG>(entry_.size);
      if (!SetFilePointerEx(file_.unsafe_get(), to, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.unsafe_get())) {
        return static_cast<int>(GetLastError());
      }
    }
    SetStoredTimes(file_.unsafe_get(), times_);
    file_.reset();
    return FinishEntry(piece.damaged);
  }

  int FinishEntry(bool damaged) {
    if (records_ && !damaged) records_->push_back({entry_.stored, static_cast<uint64_t>(position_), crc_, false});
    if (entry_.readOnly && entry_.kind != EntryKind::Hardlink) {
      SetFileAttributesW(output_.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    if (!listener_.OnAfterEntry(output_, entry_.size)) return ERROR_CANCELLED;
    listener_.OnEntryWritten(output_, entry_.size);
    listener_.OnEntryEnd(output_);
    return damaged ? ERROR_CRC : 0;
  }

  // No link is made on this system: a symbolic link that stays inside the
  // folder becomes a small file holding its target, in UTF-8.
  int WriteLinkText(HANDLE file, const std::wstring& target) {
    const std::string text = WideToUtf8(target);
    position_ = static_cast<int64_t>(text.size());
    crc_ = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return static_cast<int>(WriteAll(file, text.data(), text.size()));
  }

  std::vector<StagedRecord>* const records_;  // when set: every entry written, with its CRC
  uint32_t crc_ = 0;
  // Shared; the reading thread alone touches a_ while both run.
  struct archive* a_;
  const std::wstring& archivePath_;
  const std::wstring& root_;
  ProgressCallback& listener_;
  BlockPool pool_;
  BoundedQueue<Piece> queue_;

  // The writing thread's state: the current entry and its open file.
  Entry entry_;
  StoredTimes times_;
  std::wstring output_;
  ScopedFileHandle file_;
  int64_t position_ = 0;
  std::unordered_set<std::wstring> madeFolders_;
  uint64_t written_ = 0;
};

}  // namespace

void SevenZipExtractor::SetArchivePath(const std::wstring& path) { archivePath_ = path; }

void SevenZipExtractor::SetArchiveHandle(HANDLE file) { archiveHandle_ = file; }

int SevenZipExtractor::CheckArchive(const std::wstring& requiredFile) {
  ArchiveFile file(archiveHandle_, archivePath_);
  std::vector<Entry> entries;
  if (int rc = Survey(file, entries)) return Finish(rc);
  unpackedTotal_ = 0;
  checked_.clear();
  for (const Entry& entry : entries) {
    unpackedTotal_ += entry.size;
    checked_.push_back({entry.stored, entry.size, entry.kind == EntryKind::Folder,
                        entry.readOnly && entry.kind == EntryKind::File});
  }
  if (requiredFile.empty()) return Finish(0);
  for (const Entry& entry : entries) {
    // Found by the file system whatever its case, as Windows names compare.
    if (entry.kind == EntryKind::File && entry.parts.size() == 1 &&
        _wcsicmp(entry.parts[0].c_str(), requiredFile.c_str()) == 0) {
      return Finish(0);
    }
  }
  return Finish(ERROR_FILE_NOT_FOUND);
}

int SevenZipExtractor::ExtractArchive(const std::wstring& outputFolder, ProgressCallback* listener) {
  ProgressCallback silent;
  ProgressCallback& notify = listener ? *listener : silent;

  ArchiveFile file(archiveHandle_, archivePath_);
  std::vector<Entry> entries;
  if (int rc = Survey(file, entries)) return Finish(rc);
  std::vector<std::wstring> paths;
  std::vector<uint64_t> sizes;
  uint64_t total = 0;
  for (const Entry& entry : entries) {
    paths.push_back(entry.stored);
    sizes.push_back(entry.size);
    total += entry.size;
  }
  if (notify.OnEntryCount(paths.size()) && !notify.OnEntryList(paths, sizes)) return Finish(ERROR_CANCELLED);
  notify.OnArchiveTotal(archivePath_, total);

  if (DWORD rc = CreateFolderChain(outputFolder)) return Finish(static_cast<int>(rc));
  // The second pass reads the same file again from its first byte.
  OpenedArchive opened;
  if (int rc = OpenArchive(file, opened)) return Finish(rc);
  return Finish(Unpacker(opened.reader.get(), archivePath_, outputFolder, notify).Run());
}

void SevenZipExtractor::ApplyCheckedAttributes(const std::wstring& outputFolder) const {
  for (const EntryRecord& entry : checked_) {
    std::vector<std::wstring> parts;
    if (!entry.readOnly || !SplitEntryPath(entry.path, parts)) continue;
    SetFileAttributesW(JoinUnder(outputFolder, parts, parts.size()).c_str(), FILE_ATTRIBUTE_READONLY);
  }
}

namespace {

// libarchive's reader over a ByteStream, through a block of its own.
class StreamSource {
 public:
  explicit StreamSource(ByteStream& stream) : stream_(stream), block_(new (std::nothrow) char[kReadBlockSize]) {}

  int Open(ArchiveReader& reader) {
    if (!block_) return ERROR_NOT_ENOUGH_MEMORY;
    UseTheSystemsTimeZone();
    ArchiveReader a(archive_read_new());
    if (!a) return ERROR_NOT_ENOUGH_MEMORY;
    // The local headers in order: the one reader that needs no seeking.
    archive_read_support_format_zip_streamable(a.get());
    archive_read_set_read_callback(a.get(), Read);
    archive_read_set_callback_data(a.get(), this);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) return broken_ ? ERROR_OPERATION_ABORTED : ERROR_BAD_FORMAT;
    reader = std::move(a);
    return 0;
  }

  bool broken() const { return broken_; }

 private:
  static la_ssize_t Read(struct archive* a, void* self, const void** block) {
    auto* source = static_cast<StreamSource*>(self);
    const long got = source->stream_.Read(source->block_.get(), kReadBlockSize);
    if (got < 0) {
      source->broken_ = true;
      archive_set_error(a, EIO, "the stream was given up");
      return -1;
    }
    *block = source->block_.get();
    return got;
  }

  ByteStream& stream_;
  std::unique_ptr<char[]> block_;
  bool broken_ = false;
};

}  // namespace

int SevenZipExtractor::ExtractStream(ByteStream& stream, const std::wstring& outputFolder, ProgressCallback* listener,
                                     std::vector<StagedRecord>& records) {
  ProgressCallback silent;
  ProgressCallback& notify = listener ? *listener : silent;
  records.clear();
  if (DWORD rc = CreateFolderChain(outputFolder)) return Finish(static_cast<int>(rc));
  StreamSource source(stream);  // declared first: outlives the reader
  ArchiveReader reader;
  if (int rc = source.Open(reader)) return Finish(rc);
  const int rc = Unpacker(reader.get(), archivePath_, outputFolder, notify, &records).Run();
  return Finish(source.broken() ? ERROR_OPERATION_ABORTED : rc);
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
