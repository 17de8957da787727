// The installer's two machine-wide registry records: the install key
// (HKLM\Software\<product name>), from which a later run learns the chosen
// base folder, and the uninstall key, through which Windows lists the
// product. Both live in the 32-bit registry view (WOW6432Node on 64-bit
// Windows); every value is REG_SZ in the ANSI code page.
#pragma once

#include <string>

// What the two records hold, one member per value: the caller (the install
// job) makes it from its product and folders.
struct InstallRecord {
  std::string productName;        // the last name of both keys; "DisplayName"
  std::string installBaseFolder;  // "InstallDir": the folder the user chose
  std::string version;            // "Version" and "DisplayVersion"
  std::string installFolder;      // "InstallLocation"
  std::string uninstaller;        // full path; "UninstallString", written quoted
  std::string productExe;         // full path; "DisplayIcon"
  std::string publisher;          // "Publisher"
  std::string helpLink;           // "HelpLink"
};

// Writes InstallDir, Version, AllUser ("1") into the install key and
// DisplayName, UninstallString (the quoted uninstaller path), DisplayIcon,
// Publisher, HelpLink, DisplayVersion, InstallLocation into the uninstall
// key, from record; existing keys are opened, missing ones created. Waits
// 500 ms afterwards. True when every value was written; false at the first
// failure (values written before it stay).
bool WriteInstallRegistry(const InstallRecord& record);

// Reads "InstallDir" and "Version" of productName's install key. 0 when both
// were read, -1 when the key or a value is missing or a value does not fit
// 511 bytes; on -1 the outputs are not to be used.
int ReadInstallRegistry(const std::string& productName, std::string& installDir, std::string& version);
