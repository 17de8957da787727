/*
 * Feeds libarchive from a Windows file handle through read, seek and skip callbacks that share one
 * position, position_, kept in this object rather than in the handle. Open resets position_ and
 * readError_ before opening, so each reader starts at byte 0. It registers this object as the
 * callback data and moves the opened archive into the caller's reader only on success. Read
 * refills the single block_ buffer from position_ and advances it, while Seek and Skip only move
 * position_, bounded by the size that Size reports. A failed read leaves its Windows error in
 * readError_ for Open to return.
 */
#include "archive/archive_source.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "archive/system_time_zone.h"

namespace SevenZip {

ArchiveSource::ArchiveSource(HANDLE file, size_t blockSize)
    : file_(file), blockSize_(blockSize), block_(new (std::nothrow) char[blockSize]) {}

int ArchiveSource::Open(void (*support)(struct archive*), ArchiveReader& reader) {
  if (!block_) return ERROR_NOT_ENOUGH_MEMORY;
  UseTheSystemsTimeZone();
  ArchiveReader a(archive_read_new());
  if (!a) return ERROR_NOT_ENOUGH_MEMORY;
  support(a.get());
  position_ = 0;
  readError_ = 0;
  archive_read_set_read_callback(a.get(), Read);
  archive_read_set_seek_callback(a.get(), Seek);
  archive_read_set_skip_callback(a.get(), Skip);
  archive_read_set_callback_data(a.get(), this);
  // A nonzero readError_ means Read failed during the open, so that system error is returned.
  // Otherwise the data was read but no enabled format accepted it.
  if (archive_read_open1(a.get()) != ARCHIVE_OK) return readError_ ? static_cast<int>(readError_) : ERROR_BAD_FORMAT;
  reader = std::move(a);
  return 0;
}

la_ssize_t ArchiveSource::Read(struct archive* a, void* self, const void** block) {
  auto* source = static_cast<ArchiveSource*>(self);
  // An explicit offset on a synchronous handle: the read starts there and the
  // handle's own pointer does not matter.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(source->position_);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(source->position_) >> 32);
  DWORD got = 0;
  if (!ReadFile(source->file_, source->block_.get(), static_cast<DWORD>(source->blockSize_), &got, &at)) {
    DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF) {
      source->readError_ = error;
      archive_set_error(a, EIO, "read error %lu", static_cast<unsigned long>(error));
      return -1;
    }
    // End of file counts as a zero-byte read, which libarchive takes as the end of the data rather
    // than as an error.
    got = 0;
  }
  source->position_ += got;
  *block = source->block_.get();
  return static_cast<la_ssize_t>(got);
}

la_int64_t ArchiveSource::Size() {
  LARGE_INTEGER size;
  return GetFileSizeEx(file_, &size) ? size.QuadPart : -1;
}

la_int64_t ArchiveSource::Seek(struct archive* /*a*/, void* self, la_int64_t offset, int whence) {
  auto* source = static_cast<ArchiveSource*>(self);
  la_int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = source->position_;
  } else if (whence == SEEK_END) {
    base = source->Size();
    if (base < 0) return ARCHIVE_FATAL;
  } else if (whence != SEEK_SET) {
    return ARCHIVE_FATAL;
  }
  if (base + offset < 0) return ARCHIVE_FATAL;
  source->position_ = base + offset;
  return source->position_;
}

la_int64_t ArchiveSource::Skip(struct archive* /*a*/, void* self, la_int64_t request) {
  auto* source = static_cast<ArchiveSource*>(self);
  const la_int64_t size = source->Size();
  if (size < 0 || request <= 0) return 0;
  // Never past the end: what is skipped must exist.
  la_int64_t skipped = std::min(request, std::max<la_int64_t>(0, size - source->position_));
  source->position_ += skipped;
  return skipped;
}

}  // namespace SevenZip
