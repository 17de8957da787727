// The archive kit's extractor: unpacks a whole archive (ZIP, and the other
// formats libarchive recognises by their content) into an output folder,
// reporting to a ProgressCallback. No entry ever lands outside that folder.
#pragma once

#include <string>

#include "archive/progress_callback.h"

namespace SevenZip {

class SevenZipExtractor {
 public:
  SevenZipExtractor() = default;
  SevenZipExtractor(const SevenZipExtractor&) = delete;
  SevenZipExtractor& operator=(const SevenZipExtractor&) = delete;

  // The archive file to unpack. Always succeeds; the file is opened by ExtractArchive.
  void SetArchivePath(const std::wstring& path);

  // Unpacks every entry, in archive order, into outputFolder (made when
  // missing), replacing existing files and giving each file the times and
  // read-only state the archive stores. listener may be null. Returns 0 when
  // the archive was opened and every entry written; otherwise a Windows error
  // code, and nothing more is written: ERROR_OPEN_FAILED (archive unreadable),
  // ERROR_BAD_FORMAT (no known format), ERROR_INVALID_DATA (damaged),
  // ERROR_CRC (an entry fails its integrity check; that file stays as
  // decoded), ERROR_INVALID_PASSWORD (an entry is encrypted),
  // ERROR_BAD_PATHNAME (an entry or link would lead outside the folder,
  // refused before anything is written), ERROR_CREATE_FAILED (a folder cannot
  // be made), ERROR_CANCELLED (the listener said stop), or the system's error
  // when a file cannot be replaced or written.
  int ExtractArchive(const std::wstring& outputFolder, ProgressCallback* listener);

  // The code of the last ExtractArchive and the system's message text for it
  // (empty after success).
  int ErrorCode() const { return errorCode_; }
  const std::wstring& ErrorMessage() const { return errorMessage_; }

 private:
  // Records code and its message text; returns code.
  int Finish(int code);

  std::wstring archivePath_;
  int errorCode_ = 0;
  std::wstring errorMessage_;
};

}  // namespace SevenZip
