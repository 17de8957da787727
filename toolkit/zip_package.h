// The skin package: a ZIP archive read from memory once, its entries kept
// decompressed by name. Names are matched without regard to ASCII case, as
// Windows matches file names.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

class ZipPackage {
 public:
  // Reads every file entry of the archive; nullptr (and *error says why)
  // when the bytes are no ZIP archive or an entry cannot be read whole.
  static std::unique_ptr<ZipPackage> Open(const void* data, size_t size, std::string* error);

  // The bytes of the entry of that name; nullptr when there is none.
  const std::string* Find(const std::string& name) const;
  // The entry names as stored, in archive order.
  const std::vector<std::string>& Names() const { return names_; }

 private:
  ZipPackage() = default;
  std::map<std::string, std::string> entries_;  // lower-cased name -> bytes
  std::vector<std::string> names_;
};

}  // namespace toolkit
