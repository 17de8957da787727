// The values that tie this installer to one product: its name, publisher,
// version and web site, where its package lies and the names of its files.
// Every module takes them from here; a run gets them in its context
// (engine/install_context.h), together with the install base folder the user
// chose.
#pragma once

#include <string>

// Process-wide texts, made during static initialisation and never changed;
// the names and the version come from engine/product_values.h.
extern const std::string ProductName;       // "Marrowtide"
extern const std::string ProductPublisher;  // "Marrowtide Technology Co., Ltd"
// The version built in, "7.2.190": what a run records unless the update
// service names another (the run keeps that one, Install::productVersion).
extern const std::string ProductVersion;
extern const std::string ProductHomePage;   // https://<web host>, no path
extern const std::string PackageUrl;        // https://<download host>/products/marrowtide.zip
extern const std::string DownloadGuideUrl;  // https://<web host>/download-guide.html

namespace profile {

inline constexpr char kProductExe[] = "Marrowtide.exe";
inline constexpr char kProductFolder[] = "\\Marrowtide";      // base folder + this = install folder
inline constexpr char kShortcutName[] = "Marrowtide";
inline constexpr char kUninstaller[] = "unins000.exe";
inline constexpr char kDefaultBaseFolder[] = "C:\\Program Files (x86)";
inline constexpr char kSystemName[] = "win";
// The file the wizard writes into the install folder to learn that it can;
// the install job deletes it.
inline constexpr char kProbeFileName[] = ".lifile";

// Programs stopped before the install folder is cleared, in this order.
inline constexpr const char* kProgramsToStop[] = {"Marrowtide.exe", "adb.exe", "hostbridge.exe", "linkserver.exe"};
// Files of a previous installation that survive its clearing; the last is
// the package's own file name, which also ends PackageUrl.
inline constexpr const char* kProtectedNames[] = {".license", "set.ini", "hw.db", "marrowtide.zip"};

}  // namespace profile
