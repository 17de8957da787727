// One installer at a time on the machine: two jobs would clear and fill the
// same install folder and write the same records at once. The first
// installer holds a named mutex until its process ends; a second start finds
// it taken, brings the first one's wizard to the front and ends.
#pragma once

#include <windows.h>

#include "system/scoped_handle.h"

// The mutex's name, in the global namespace so that installers of other
// sessions (another user, a remote desktop) count too.
inline constexpr wchar_t kInstallerMutexName[] = L"Global\\MarrowtideSetup-413F13F4-7611-426E-9B3A-08273980E95C";

// Takes the installer's mutex for the life of this object.
class InstallerMutex {
 public:
  InstallerMutex();
  InstallerMutex(const InstallerMutex&) = delete;
  InstallerMutex& operator=(const InstallerMutex&) = delete;

  // False when another installer holds it: it existed already, or it exists
  // with rights that keep this process out. A mutex that cannot be made at
  // all (no memory for it) lets this one run.
  bool first() const { return first_; }

 private:
  ScopedKernelHandle mutex_;
  bool first_ = true;
};

// Brings the shown wizard window of the class className to the front,
// restored when minimised. A wizard that is hidden (it ends when its job has
// ended) is left as it is; no wizard window, nothing happens.
void BringWizardToFront(const char* className);
