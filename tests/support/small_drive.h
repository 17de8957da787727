// A drive that fills up: a file system of a few MiB of its own (a tmpfs the
// host mounts, as root or through password-less sudo: small_drive.sh), shown
// to Wine as a drive letter of the test prefix. Nothing on it is anything
// but test data.
#pragma once

#include <gtest/gtest.h>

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
  // True when the host lets no one mount it: the tests run neither as root
  // nor as a user with password-less sudo. Such a test is skipped, not
  // failed (MARROWTIDE_REQUIRE_SMALL_DRIVE).
  bool unavailable() const { return unavailable_; }
  const std::string& error() const { return error_; }
  // "Q:\" for letter 'q'.
  std::string root() const;

 private:
  void Unmap();

  char letter_;
  std::string mountPoint_;  // host path
  std::string mapping_;     // host path of the prefix's dosdevices entry
  bool ok_ = false;
  bool unavailable_ = false;
  std::string error_;
};

}  // namespace host

// In a test body: skips the test, with the reason, when the host cannot
// mount a small drive at all; fails it when mounting failed otherwise.
#define MARROWTIDE_REQUIRE_SMALL_DRIVE(drive)                           \
  do {                                                                  \
    if ((drive).unavailable()) GTEST_SKIP() << (drive).error();         \
    ASSERT_TRUE((drive).ok()) << (drive).error();                       \
  } while (false)
