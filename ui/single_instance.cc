#include "ui/single_instance.h"

InstallerMutex::InstallerMutex() {
  mutex_.reset(CreateMutexW(nullptr, FALSE, kInstallerMutexName));
  const DWORD error = GetLastError();
  first_ = mutex_ ? error != ERROR_ALREADY_EXISTS : error != ERROR_ACCESS_DENIED;
}

void BringWizardToFront(const char* className) {
  HWND wizard = FindWindowA(className, nullptr);
  if (!wizard || !IsWindowVisible(wizard)) return;
  if (IsIconic(wizard)) ShowWindow(wizard, SW_RESTORE);
  SetForegroundWindow(wizard);
}
