// Takes the installer's one-at-a-time name before any installer runs, as any
// program of a standard user could: with the default access list
// ("default") or with an empty one that lets nobody in ("empty"). Writes
// "ready" on a line of its own once it holds the name, then holds it until
// it is ended.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "system/scoped_handle.h"
#include "ui/single_instance.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SECURITY_ATTRIBUTES* security = nullptr;
  SECURITY_DESCRIPTOR descriptor;
  ACL empty;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
  if (std::strcmp(argv[1], "empty") == 0) {
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !InitializeAcl(&empty, sizeof empty, ACL_REVISION) || !SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE)) {
      return 3;
    }
    security = &attributes;
  } else if (std::strcmp(argv[1], "default") != 0) {
    return 2;
  }
  ScopedKernelHandle name(CreateMutexW(security, FALSE, kInstallerMutexName));
  if (!name || GetLastError() == ERROR_ALREADY_EXISTS) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
