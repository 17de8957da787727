// Where libarchive reads an archive from: an open file handle, read at
// offsets of its own, so that the handle's file pointer is never moved and
// every pass over the archive starts at its beginning.
#pragma once

#include <archive.h>
#include <windows.h>

#include <memory>

#include "system/scoped_handle.h"

namespace SevenZip {

struct ArchiveReadFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveReadFree>;

// A reader of the archive in file, open from its first byte. The reader must
// not outlive this object; file (not owned) must outlive both.
class ArchiveSource {
 public:
  ArchiveSource(HANDLE file, size_t blockSize);
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  // Opens a reader trying every format that support names, in turn. 0, or
  // ERROR_NOT_ENOUGH_MEMORY, or ERROR_BAD_FORMAT when none opens the file,
  // or the read's Windows error when the file cannot be read.
  int Open(void (*support)(struct archive*), ArchiveReader& reader);

 private:
  static la_ssize_t Read(struct archive* a, void* self, const void** block);
  static la_int64_t Seek(struct archive* a, void* self, la_int64_t offset, int whence);
  static la_int64_t Skip(struct archive* a, void* self, la_int64_t request);
  la_int64_t Size();

  HANDLE file_;
  size_t blockSize_;
  std::unique_ptr<char[]> block_;
  la_int64_t position_ = 0;
  DWORD readError_ = 0;
};

}  // namespace SevenZip
