// Whether what was staged from the package while it arrived is the package
// its central directory describes, entry by entry: the same names in the
// same order, nothing missing and nothing more, the sizes, the CRC-32 of the
// bytes written, and the compression method of each local header.
#pragma once

#include <windows.h>

#include <vector>

#include "archive/progress_callback.h"
#include "archive/seven_zip_extractor.h"

// staged: the stream's records; checked: the entries the archive kit read
// from the whole package (CheckedEntries); package: the whole package, open
// for reading.
bool StagingMatchesDirectory(const std::vector<SevenZip::StagedRecord>& staged,
                             const std::vector<SevenZip::EntryRecord>& checked, HANDLE package);
