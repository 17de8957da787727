// The values that tie this installer to one product: its name, publisher,
// version and web site, where its package lies, the names of its files and the
// install base folder the user chose. Every module takes them from here.
#pragma once

#include <string>

// Process-wide texts, made during static initialisation.
extern std::string ProductName;       // "Marrowtide"; never changed
extern std::string ProductPublisher;  // never changed
// "7.2.190" until a successful update lookup replaces it (worker thread only).
extern std::string ProductVersion;
extern std::string ProductHomePage;   // https://<web host>, no path; never changed
// Empty until the wizard's worker thread stores the chosen folder in it.
extern std::string InstallBaseFolder;

// Fixed texts that several modules must spell alike.
extern const std::string PackageUrl;  // https://<download host>/products/marrowtide.zip
extern const std::string DownloadGuideUrl;  // https://<web host>/download-guide.html

namespace profile {

inline constexpr char kProductExe[] = "Marrowtide.exe";
inline constexpr char kProductFolder[] = "\\Marrowtide";      // base folder + this = install folder
inline constexpr char kShortcutName[] = "Marrowtide";
inline constexpr char kPackageFileName[] = "marrowtide.zip";
inline constexpr char kUninstaller[] = "unins000.exe";
inline constexpr char kDefaultBaseFolder[] = "C:\\Program Files (x86)";
inline constexpr char kSystemName[] = "win";
inline constexpr char kServiceProductKey[] = "soft=marrowtide";

// Programs stopped before the install folder is cleared, in this order.
inline constexpr const char* kProgramsToStop[] = {"Marrowtide.exe", "adb.exe", "hostbridge.exe", "linkserver.exe"};
// Files of a previous installation that survive its clearing.
inline constexpr const char* kProtectedNames[] = {".license", "set.ini", "hw.db", "marrowtide.zip"};

}  // namespace profile
