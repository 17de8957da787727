// The listener of an extraction: the notifications SevenZipExtractor gives
// while it unpacks an archive, in the order of their declaration. Every
// default lets the extraction go on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SevenZip {

// One entry as the archive describes it.
struct EntryRecord {
  std::wstring path;  // stored path, '/'-separated
  uint64_t size = 0;  // unpacked size in bytes
  bool isFolder = false;
  bool readOnly = false;  // the archive stores no write permission for it
};

class ProgressCallback {
 public:
  virtual ~ProgressCallback() = default;

  // Once, before extraction, with the number of entries. Return true to be
  // given the listing through OnEntryList.
  virtual bool OnEntryCount(uint64_t /*count*/) { return false; }
  // The stored paths and unpacked sizes of every entry, in archive order
  // (only after OnEntryCount returned true). Returning false stops the
  // extraction before anything is written.
  virtual bool OnEntryList(const std::vector<std::wstring>& /*paths*/, const std::vector<uint64_t>& /*sizes*/) {
    return true;
  }
  // Once, before the first entry, with the sum of the unpacked sizes.
  virtual void OnArchiveTotal(const std::wstring& /*archivePath*/, uint64_t /*totalBytes*/) {}
  // Repeatedly while data is unpacked: archive bytes consumed so far and
  // bytes written so far.
  virtual void OnArchiveProgress(uint64_t /*consumedBytes*/, uint64_t /*writtenBytes*/) {}
  // An entry's file has been written, closed and given its times and attributes.
  virtual void OnEntryWritten(const std::wstring& /*outputPath*/, uint64_t /*size*/) {}
  // The end of every entry, also of those that produce no file (folders).
  virtual void OnEntryEnd(const std::wstring& /*outputPath*/) {}
  // Before an entry's file is written. Returning false stops the extraction.
  virtual bool OnBeforeEntry(const std::wstring& /*archivePath*/, const std::wstring& /*entryPath*/) { return true; }
  // After an entry's file is written, before OnEntryWritten. Returning false
  // stops the extraction.
  virtual bool OnAfterEntry(const std::wstring& /*outputPath*/, uint64_t /*size*/) { return true; }
  // An entry being undone by a roll-back. This kit has no roll-back mode and
  // never calls it; it is part of the interface for listeners written for one.
  virtual void OnEntryUndo(const EntryRecord& /*entry*/) {}
};

}  // namespace SevenZip
