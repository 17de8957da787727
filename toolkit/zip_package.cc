/*
 * Reads a ZIP archive from memory in one pass with libarchive and keeps each regular file's
 * decompressed bytes under its ASCII-lower-cased name, plus the stored names in archive order.
 * Open returns a package only when every entry reads whole and the archive ends cleanly. Find
 * lower-cases the asked name the same way.
 */
#include "toolkit/zip_package.h"

#include <archive.h>
#include <archive_entry.h>

#include "system/text_conversion.h"

namespace toolkit {
namespace {

struct ArchiveReader {
  // archive_read_new can return null, so Open checks it first.
  archive* a = archive_read_new();
  ~ArchiveReader() {
    if (a) archive_read_free(a);
  }
};

}  // namespace

std::unique_ptr<ZipPackage> ZipPackage::Open(const void* data, size_t size, std::string* error) {
  ArchiveReader reader;
  if (!reader.a || !data || size == 0) {
    *error = "no archive data";
    return nullptr;
  }
  archive_read_support_format_zip(reader.a);
  if (archive_read_open_memory(reader.a, data, size) != ARCHIVE_OK) {
    *error = std::string("not a ZIP archive: ") + (archive_error_string(reader.a) ? archive_error_string(reader.a) : "");
    return nullptr;
  }
  std::unique_ptr<ZipPackage> package(new ZipPackage);
  archive_entry* entry = nullptr;
  int rc;
  while ((rc = archive_read_next_header(reader.a, &entry)) == ARCHIVE_OK) {
    // Names are kept as UTF-8 so that they compare with the forms' texts.
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    // Folders, links and nameless entries are skipped past, so the next header can be read.
    if (!name || archive_entry_filetype(entry) != AE_IFREG) {
      archive_read_data_skip(reader.a);
      continue;
    }
    std::string bytes;
    char buffer[16384];
    la_ssize_t n;
    while ((n = archive_read_data(reader.a, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    if (n < 0) {
      *error = std::string("cannot read entry ") + name + ": " +
               (archive_error_string(reader.a) ? archive_error_string(reader.a) : "");
      return nullptr;
    }
    package->names_.push_back(name);
    package->entries_[AsciiLower(name)] = std::move(bytes);
  }
  // Any end other than ARCHIVE_EOF, a warning included, rejects the whole archive.
  if (rc != ARCHIVE_EOF) {
    *error = std::string("broken ZIP archive: ") + (archive_error_string(reader.a) ? archive_error_string(reader.a) : "");
    return nullptr;
  }
  return package;
}

const std::string* ZipPackage::Find(const std::string& name) const {
  auto it = entries_.find(AsciiLower(name));
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace toolkit
