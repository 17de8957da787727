// The central directory of a ZIP file, read by itself: for each entry the
// fields that the reading of its data relies on (method, CRC, sizes, where
// its local header lies). The staging of a package that is still arriving
// is compared with it once the package is whole.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SevenZip {

struct CentralEntry {
  std::string name;       // as stored (UTF-8 when the flags say so)
  uint16_t flags = 0;
  uint16_t method = 0;    // 0 stored, 8 deflated, ...
  uint32_t crc = 0;
  uint64_t packedSize = 0;
  uint64_t size = 0;
  uint64_t localOffset = 0;
};

// The entries of the ZIP file open at file (read access; read at offsets of
// its own), in the order of their local headers. 0; ERROR_BAD_FORMAT when no
// end record is found; ERROR_INVALID_DATA when a record is cut short or
// does not add up; or the system's read error.
int ReadCentralDirectory(HANDLE file, std::vector<CentralEntry>& entries);

// The compression method that the local header at offset names. 0, or
// ERROR_INVALID_DATA when no local header is there, or the read error.
int ReadLocalMethod(HANDLE file, uint64_t offset, uint16_t& method);

}  // namespace SevenZip
