// The installer's two machine-wide registry records: the install key
// (HKLM\Software\<ProductName>), from which a later run learns the chosen base
// folder, and the uninstall key, through which Windows lists the product.
// Both live in the 32-bit registry view (WOW6432Node on 64-bit Windows); every
// value is REG_SZ in the ANSI code page.
#pragma once

#include <string>

// Registry paths of the two keys, relative to HKEY_LOCAL_MACHINE.
std::string InstallKeyPath();    // "Software\" + ProductName
std::string UninstallKeyPath();  // "Software\Microsoft\Windows\CurrentVersion\Uninstall\" + ProductName

// Writes InstallDir, Version, AllUser into the install key and DisplayName,
// UninstallString (the quoted uninstaller path), DisplayIcon, Publisher,
// HelpLink, DisplayVersion, InstallLocation into the uninstall key, from the
// product profile and InstallBaseFolder; existing keys are opened, missing
// ones created. Waits 500 ms afterwards. True when every value was written;
// false at the first failure (values written before it stay).
bool WriteInstallRegistry();

// Reads "InstallDir" and "Version" of the install key. 0 when both were read,
// -1 when the key or a value is missing or a value does not fit 511 bytes; on
// -1 the outputs are not to be used.
int ReadInstallRegistry(std::string& installDir, std::string& version);
