/*
 * Finds the end record by scanning backwards through the file's tail, and follows the ZIP64
 * locator when any of the record's counters is saturated. It then reads the whole central
 * directory at once, rejecting one larger than kMaxDirectory or reaching past the file, and parses
 * each header into a CentralEntry. Header fields saturated at 32 bits are replaced from the
 * entry's ZIP64 extra field. Every read goes through ReadAt at an explicit offset, and the entries
 * come back sorted by local header offset. ReadLocalMethod reads the method from one local header
 * on its own.
 */
#include "archive/central_directory.h"

#include <algorithm>

namespace SevenZip {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// The end record's fixed part; a comment of up to kMaxComment bytes may follow it, so the record
// lies within the last kEndSize + kMaxComment bytes.
constexpr size_t kEndSize = 22;
constexpr size_t kMaxComment = 0xffff;
// A directory larger than this is no package of ours.
constexpr uint64_t kMaxDirectory = 64u << 20;

// Little-endian reads built from each other: the bytes 01 02 03 04 give U32 0x04030201.
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }
uint64_t U64(const unsigned char* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

int ReadAt(HANDLE file, uint64_t offset, void* into, size_t size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(file, into, static_cast<DWORD>(size), &got, &at)) {
    const DWORD error = GetLastError();
    return error == ERROR_HANDLE_EOF ? ERROR_INVALID_DATA : static_cast<int>(error);
  }
  // End of file, whether as an error or as a short count, becomes ERROR_INVALID_DATA, because the
  // file cuts the record short.
  return got == size ? 0 : ERROR_INVALID_DATA;
}

// A ZIP64 extra field's values, in the order the sizes that overflowed come.
void ApplyZip64(const unsigned char* extra, size_t length, CentralEntry& entry, bool sizeFull, bool packedFull,
                bool offsetFull) {
  size_t at = 0;
  while (at + 4 <= length) {
    const uint16_t id = U16(extra + at);
    const uint16_t size = U16(extra + at + 2);
    if (at + 4 + size > length) return;
    if (id == 0x0001) {
      const unsigned char* v = extra + at + 4;
      size_t used = 0;
      // Only the values whose header field was saturated are present, in this order. One that does
      // not fit in the field keeps its saturated value, and so do those after it.
      if (sizeFull && used + 8 <= size) entry.size = U64(v + used), used += 8;
      if (packedFull && used + 8 <= size) entry.packedSize = U64(v + used), used += 8;
      if (offsetFull && used + 8 <= size) entry.localOffset = U64(v + used), used += 8;
      return;
    }
    at += 4 + size;
  }
}

}  // namespace

int ReadCentralDirectory(HANDLE file, std::vector<CentralEntry>& entries) {
  entries.clear();
  LARGE_INTEGER fileSize;
  if (!GetFileSizeEx(file, &fileSize)) return static_cast<int>(GetLastError());
  const uint64_t total = static_cast<uint64_t>(fileSize.QuadPart);
  if (total < kEndSize) return ERROR_BAD_FORMAT;
  // A 100-byte file is read whole; a 1 MB file only in its last 65557 bytes.
  const size_t tail = static_cast<size_t>(std::min<uint64_t>(total, kEndSize + kMaxComment));
  std::vector<unsigned char> end(tail);
  if (int rc = ReadAt(file, total - tail, end.data(), tail)) return rc;
  size_t found = tail;
  // Scans down from the last offset where a whole record fits, so the record nearest the end wins.
  // A candidate counts only if its comment length ends exactly at the file's end.
  for (size_t i = tail - kEndSize + 1; i-- > 0;) {
    if (U32(&end[i]) == kEndSignature && i + kEndSize + U16(&end[i + 20]) == tail) {
      found = i;
      break;
    }
  }
  if (found == tail) return ERROR_BAD_FORMAT;
  const unsigned char* record = &end[found];
  uint64_t count = U16(record + 10);
  uint64_t directorySize = U32(record + 12);
  uint64_t directoryOffset = U32(record + 16);
  // Absolute offset of the end record; the ZIP64 locator is read from the 20 bytes just before it.
  const uint64_t endOffset = total - tail + found;
  if (count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff) {
    unsigned char locator[20];
    if (endOffset < sizeof locator) return ERROR_INVALID_DATA;
    if (int rc = ReadAt(file, endOffset - sizeof locator, locator, sizeof locator)) return rc;
    if (U32(locator) != kZip64LocatorSignature) return ERROR_INVALID_DATA;
    unsigned char zip64[56];
    if (int rc = ReadAt(file, U64(locator + 8), zip64, sizeof zip64)) return rc;
    if (U32(zip64) != kZip64EndSignature) return ERROR_INVALID_DATA;
    count = U64(zip64 + 32);
    directorySize = U64(zip64 + 40);
    directoryOffset = U64(zip64 + 48);
  }
  if (directorySize > kMaxDirectory || directoryOffset + directorySize > total) return ERROR_INVALID_DATA;
  std::vector<unsigned char> directory(static_cast<size_t>(directorySize));
  if (directorySize > 0) {
    if (int rc = ReadAt(file, directoryOffset, directory.data(), directory.size())) return rc;
  }
  size_t at = 0;
  // count is not trusted: each header is checked to fit in the bytes read before any field is
  // taken from it.
  for (uint64_t i = 0; i < count; ++i) {
    if (at + 46 > directory.size() || U32(&directory[at]) != kCentralSignature) return ERROR_INVALID_DATA;
    const unsigned char* h = &directory[at];
    CentralEntry entry;
    entry.flags = U16(h + 8);
    entry.method = U16(h + 10);
    entry.crc = U32(h + 16);
    entry.packedSize = U32(h + 20);
    entry.size = U32(h + 24);
    const size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
    entry.localOffset = U32(h + 42);
    if (at + 46 + nameLength + extraLength + commentLength > directory.size()) return ERROR_INVALID_DATA;
    entry.name.assign(reinterpret_cast<const char*>(h + 46), nameLength);
    ApplyZip64(h + 46 + nameLength, extraLength, entry, entry.size == 0xffffffff, entry.packedSize == 0xffffffff,
               entry.localOffset == 0xffffffff);
    entries.push_back(std::move(entry));
    at += 46 + nameLength + extraLength + commentLength;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const CentralEntry& a, const CentralEntry& b) { return a.localOffset < b.localOffset; });
  return 0;
}

int ReadLocalMethod(HANDLE file, uint64_t offset, uint16_t& method) {
  unsigned char header[30];
  if (int rc = ReadAt(file, offset, header, sizeof header)) return rc;
  if (U32(header) != kLocalSignature) return ERROR_INVALID_DATA;
  method = U16(header + 8);
  return 0;
}

}  // namespace SevenZip
