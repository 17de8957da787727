// One installer at a time on the machine: two jobs would clear and fill the
// same install folder and write the same records at once. The first
// installer holds a named mutex until its process ends; a second start finds
// it taken, brings the first one's wizard to the front and ends.
//
// Any program of any user can create a name in the global namespace first.
// So a mutex found there counts as another installer only when it is owned
// by the administrators or the system, which no standard user can make an
// object's owner, and installers make theirs so; a mutex of anyone else, or
// one that keeps this process out, is not an installer and never stops this
// one from running.
#pragma once

#include <windows.h>

#include "system/scoped_handle.h"

// The mutex's name, in the global namespace so that installers of other
// sessions (another user, a remote desktop) count too.
inline constexpr wchar_t kInstallerMutexName[] = L"Global\\MarrowtideSetup-413F13F4-7611-426E-9B3A-08273980E95C";

// The installer's mutex: owned by the administrators, full access for them
// and the system, nothing for anyone else.
inline constexpr wchar_t kInstallerMutexAccess[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

// Takes the installer's mutex for the life of this object.
class InstallerMutex {
 public:
  InstallerMutex();
  InstallerMutex(const InstallerMutex&) = delete;
  InstallerMutex& operator=(const InstallerMutex&) = delete;

  // False only when another installer holds it: the mutex existed already
  // and is owned by the administrators or the system. A mutex of anyone
  // else, one this process may not open, or one that cannot be made at all
  // (no memory for it) lets this one run.
  bool first() const { return first_; }

 private:
  ScopedKernelHandle mutex_;
  bool first_ = true;
};

// Whether the kernel object behind handle is owned by the built-in
// administrators or the system (read through its security descriptor; false
// when that cannot be read).
bool OwnedByAdministrators(HANDLE object);

// Brings the shown wizard window of the class className to the front,
// restored when minimised. A wizard that is hidden (it ends when its job has
// ended) is left as it is; no wizard window, nothing happens.
void BringWizardToFront(const char* className);
