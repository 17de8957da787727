#include "tests/support/small_drive.h"

#include <cctype>

#include "tests/support/host_tools.h"

namespace host {

namespace {
// Mounts and unmounts as root or through sudo; says when neither is possible.
const std::string kHostScript = std::string(MARROWTIDE_SOURCE_DIR) + "/tests/support/small_drive.sh";
constexpr int kNoOneMayMount = 77;
}  // namespace

SmallDrive::SmallDrive(char letter, int mebibytes)
    : letter_(static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))) {
  // Beside the prefix, never inside drive_c, so that nothing that walks the
  // prefix's C: drive meets the mount.
  const std::string build = MARROWTIDE_BUILD_DIR;
  mountPoint_ = build + "/small-drive-" + letter_;
  mapping_ = build + "/wineprefix/dosdevices/" + letter_ + ":";
  Unmap();
  if (Run({"/bin/mkdir", "-p", mountPoint_}) != 0) {
    error_ = "cannot make " + mountPoint_;
    return;
  }
  switch (Run({"/bin/sh", kHostScript, "mount", mountPoint_, std::to_string(mebibytes)})) {
    case 0:
      break;
    case kNoOneMayMount:
      unavailable_ = true;
      error_ = "the tests run neither as root nor as a user with password-less sudo: "
               "no tmpfs can be mounted for the small drive";
      Run({"/bin/rmdir", mountPoint_});
      return;
    default:
      error_ = "cannot mount a tmpfs on " + mountPoint_;
      return;
  }
  if (Run({"/bin/ln", "-sfn", mountPoint_, mapping_}) != 0) {
    error_ = "cannot map " + mapping_;
    Unmap();
    return;
  }
  ok_ = true;
}

SmallDrive::~SmallDrive() { Unmap(); }

std::string SmallDrive::root() const {
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter_)))) + ":\\";
}

void SmallDrive::Unmap() {
  // rm -f removes the link itself; the script unmounts only what is
  // mounted; rmdir removes only an empty folder.
  Run({"/bin/rm", "-f", mapping_});
  Run({"/bin/sh", kHostScript, "unmount", mountPoint_});
  Run({"/bin/rmdir", mountPoint_});
  ok_ = false;
}

}  // namespace host
