#include "tests/support/small_drive.h"

#include <cctype>

#include "tests/support/host_tools.h"

namespace host {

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
  if (Run({"/bin/mount", "-t", "tmpfs", "-o", "size=" + std::to_string(mebibytes) + "m", "tmpfs", mountPoint_}) != 0) {
    error_ = "cannot mount a tmpfs on " + mountPoint_ + " (the tests mount as root)";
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
  // rm -f removes the link itself; umount fails harmlessly when nothing is
  // mounted; rmdir removes only an empty folder.
  Run({"/bin/rm", "-f", mapping_});
  Run({"/bin/umount", mountPoint_});
  Run({"/bin/rmdir", mountPoint_});
  ok_ = false;
}

}  // namespace host
