// A drive that fills up: a file system of a few MiB of its own (a tmpfs the
// host mounts; the tests run as root), shown to Wine as a drive letter of the
// test prefix. Nothing on it is anything but test data.
#pragma once

#include <string>

namespace host {

class SmallDrive {
 public:
  // Mounts a tmpfs of mebibytes MiB and maps it as letter (a..z, one the
  // prefix does not use). Whatever an earlier, interrupted run left under
  // that letter is removed first.
  SmallDrive(char letter, int mebibytes);
  // Unmaps the letter and unmounts the file system.
  ~SmallDrive();
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  // True once the drive is mounted and mapped; otherwise error() says why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // "Q:\" for letter 'q'.
  std::string root() const;

 private:
  void Unmap();

  char letter_;
  std::string mountPoint_;  // host path
  std::string mapping_;     // host path of the prefix's dosdevices entry
  bool ok_ = false;
  std::string error_;
};

}  // namespace host
