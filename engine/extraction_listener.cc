/*
 * Stores the announced unpacked total, then turns each consumed-bytes count into a percent for the
 * sink; written entries are ignored.
 */
#include "engine/extraction_listener.h"

void SProgressCallback::OnArchiveTotal(const std::wstring& /*archivePath*/, uint64_t total) { totalBytes = total; }

void SProgressCallback::OnArchiveProgress(uint64_t consumed, uint64_t /*written*/) {
  if (consumed == 0) return;
  // This also keeps the division below from ever seeing a zero total.
  if (totalBytes < kProgressThreshold) return;
  // Not clamped: for example, 12 MiB consumed of a 10 MiB total gives 120.
  uint64_t percent = consumed * 100 / totalBytes;
  unpackProgress_(static_cast<int>(percent));
}

void SProgressCallback::OnEntryWritten(const std::wstring& /*outputPath*/, uint64_t /*size*/) {}
