/*
 * Reads the package's central directory and requires it, the staged records and the checked
 * entries to have equal counts and to agree at every index. The first difference, or an unreadable
 * directory, gives false.
 */
#include "transaction/staging_check.h"

#include "archive/central_directory.h"

bool StagingMatchesDirectory(const std::vector<SevenZip::StagedRecord>& staged,
                             const std::vector<SevenZip::EntryRecord>& checked, HANDLE package) {
  std::vector<SevenZip::CentralEntry> central;
  if (SevenZip::ReadCentralDirectory(package, central) != 0) return false;
  if (staged.size() != checked.size() || staged.size() != central.size()) return false;
  for (size_t i = 0; i < staged.size(); ++i) {
    const SevenZip::StagedRecord& s = staged[i];
    const SevenZip::CentralEntry& c = central[i];
    if (s.stored != checked[i].path || s.folder != checked[i].isFolder) return false;
    if (s.size != checked[i].size || s.size != c.size || s.crc != c.crc) return false;
    uint16_t method = 0;
    // The local header is read at the central entry's offset, so a local method that differs from
    // the central one fails the match.
    if (SevenZip::ReadLocalMethod(package, c.localOffset, method) != 0 || method != c.method) return false;
  }
  return true;
}
