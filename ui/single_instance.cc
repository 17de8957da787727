#include "ui/single_instance.h"

#include <aclapi.h>
#include <sddl.h>

InstallerMutex::InstallerMutex() {
  ScopedLocalMem descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstallerMutexAccess, SDDL_REVISION_1,
                                                            descriptor.receive(), nullptr)) {
    return;  // no memory for the descriptor: run, as for a mutex that cannot be made
  }
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor.unsafe_get(), FALSE};
  mutex_.reset(CreateMutexW(&security, FALSE, kInstallerMutexName));
  const DWORD error = GetLastError();
  // Refused (an access list that keeps the administrators out) or made by
  // someone who is not an administrator: whatever holds the name is not an
  // installer, and this one runs.
  if (mutex_ && error == ERROR_ALREADY_EXISTS) first_ = !OwnedByAdministrators(mutex_.unsafe_get());
}

bool OwnedByAdministrators(HANDLE object) {
  PSID owner = nullptr;
  ScopedLocalMem descriptor;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.receive())) != ERROR_SUCCESS ||
      !owner) {
    return false;
  }
  return IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid);
}

void BringWizardToFront(const char* className) {
  HWND wizard = FindWindowA(className, nullptr);
  if (!wizard || !IsWindowVisible(wizard)) return;
  if (IsIconic(wizard)) ShowWindow(wizard, SW_RESTORE);
  SetForegroundWindow(wizard);
}
