// The archive kit's extractor: unpacks a whole ZIP archive (recognised by
// its content, whatever its name) into an output folder,
// reporting to a ProgressCallback. No entry ever lands outside that folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/progress_callback.h"

namespace SevenZip {

// The bytes of an archive that is still arriving, read front to back.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to size of the next bytes into buffer, waiting until some are there:
  // their number; 0 at the end of the archive; -1 when the stream cannot go
  // on (it was started over or given up).
  virtual long Read(char* buffer, size_t size) = 0;
};

// An entry as an extraction from a stream wrote it: what the archive's own
// directory must confirm afterwards.
struct StagedRecord {
  std::wstring stored;  // the path as the archive stores it
  uint64_t size = 0;    // bytes written
  uint32_t crc = 0;     // CRC-32 of the bytes written
  bool folder = false;
};

class SevenZipExtractor {
 public:
  SevenZipExtractor() = default;
  SevenZipExtractor(const SevenZipExtractor&) = delete;
  SevenZipExtractor& operator=(const SevenZipExtractor&) = delete;

  // The archive file to unpack. Always succeeds; the file is opened by
  // ExtractArchive, shared for reading only. Named to the listener also when
  // the archive is read from a handle.
  void SetArchivePath(const std::wstring& path);

  // Reads the archive from this open file (read access) instead of opening
  // the path: nothing can change the archive between its check and its
  // unpacking while the caller holds the only write access. Not owned; read
  // at offsets of the extractor's own, so the file's pointer does not matter.
  // INVALID_HANDLE_VALUE (the default) goes back to the path.
  void SetArchiveHandle(HANDLE file);

  // Checks the whole archive without writing anything: it opens as an
  // archive, every entry passes the checks ExtractArchive makes before it
  // writes (names and links that stay inside, no encryption, a declared size
  // for every file, no devices), and, unless requiredFile is empty, a file of
  // that name (any case) stands at the top level. 0, ERROR_FILE_NOT_FOUND
  // when the required file is missing, or ExtractArchive's codes. The data is
  // not decoded: damaged data and size lies show only while unpacking.
  int CheckArchive(const std::wstring& requiredFile);

  // The sum of the unpacked sizes of the entries, as the last successful
  // CheckArchive found them; 0 before.
  uint64_t UnpackedTotal() const { return unpackedTotal_; }


  // Unpacks every entry, in archive order, into outputFolder (made when
  // missing), replacing existing files (read-only ones included) and giving
  // each file the times and read-only state the archive stores. listener may
  // be null. Returns 0 when the archive was opened and every entry written;
  // otherwise a Windows error code, and nothing more is written:
  // ERROR_OPEN_FAILED (archive cannot be opened), ERROR_BAD_FORMAT (not a
  // ZIP), the system's error when it cannot be read, ERROR_INVALID_DATA
  // (damaged, a file without declared size, or data longer or shorter than
  // the declared size: the file stays as written, never extended),
  // ERROR_CRC (an entry fails its integrity check; that file stays as
  // decoded), ERROR_INVALID_PASSWORD (an entry is encrypted),
  // ERROR_BAD_PATHNAME (an entry or link would lead outside the folder,
  // refused before anything is written), ERROR_CREATE_FAILED (a folder cannot
  // be made), ERROR_CANCELLED (the listener said stop), or the system's error
  // when a file cannot be replaced or written.
  int ExtractArchive(const std::wstring& outputFolder, ProgressCallback* listener);

  // Unpacks a ZIP archive while it arrives, reading its local headers in
  // order, into outputFolder (made when missing), with the checks and
  // results of ExtractArchive; an entry the stream cannot follow (a file
  // without declared size) fails with ERROR_INVALID_DATA. records receives
  // every entry written, with the CRC-32 of its bytes, so that the archive's
  // central directory can confirm it once the archive is whole. listener is
  // told of each entry but given no total (none is known yet).
  int ExtractStream(ByteStream& stream, const std::wstring& outputFolder, ProgressCallback* listener,
                    std::vector<StagedRecord>& records);

  // Gives the files under outputFolder the read-only state that the last
  // CheckArchive found for their entries (an extraction from a stream sees
  // only local headers, which do not carry it).
  void ApplyCheckedAttributes(const std::wstring& outputFolder) const;

  // The entries the last successful CheckArchive found, in the order of the
  // archive's local headers.
  const std::vector<EntryRecord>& CheckedEntries() const { return checked_; }

  // The code of the last ExtractArchive and the system's message text for it
  // (empty after success).
  int ErrorCode() const { return errorCode_; }
  const std::wstring& ErrorMessage() const { return errorMessage_; }

 private:
  // Records code and its message text; returns code.
  int Finish(int code);

  std::wstring archivePath_;
  HANDLE archiveHandle_ = INVALID_HANDLE_VALUE;
  uint64_t unpackedTotal_ = 0;
  std::vector<EntryRecord> checked_;
  int errorCode_ = 0;
  std::wstring errorMessage_;
};

}  // namespace SevenZip
