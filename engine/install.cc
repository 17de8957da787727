#include "engine/install.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "archive/seven_zip_extractor.h"
#include "engine/clean_install_folder.h"
#include "engine/extraction_listener.h"
#include "engine/product_profile.h"
#include "net/http_transfer.h"
#include "net/install_reporting.h"
#include "net/update_lookup.h"
#include "system/clock.h"
#include "system/file_helpers.h"
#include "system/process_termination.h"
#include "system/registry_records.h"
#include "system/shortcuts.h"

Install& Install::Instance() {
  static Install job;  // constructed on first use; thread-safe since C++11
  return job;
}

Install::~Install() = default;

namespace {

// How often the update service is asked, and the pause after each refusal.
constexpr int kLookupAttempts = 5;
constexpr unsigned kLookupPauseMs = 1000;

// The end report of a failed unpacking carries this fixed figure where the
// other outcomes carry the measured seconds.
constexpr int kUnpackFailureSeconds = 2;

// "Erreur de téléchargement" in the GBK code page (é is A8 A6), as the
// reporting service receives the program's French texts. The literal is split
// so that no hex escape swallows the letter behind it.
constexpr char kDownloadErrorText[] = "Erreur de t\xa8\xa6" "l\xa8\xa6" "chargement";
constexpr char kUnpackErrorText[] = "unzip error 03";

// trunc(percent * factor + offset) in double precision (the build computes
// doubles in SSE2 registers, so 100 * 0.15 + 85 is exactly 100).
int MapPercent(int percent, double factor, double offset) {
  return static_cast<int>(percent * factor + offset);
}

// format filled with a system error code and a file size, measured first and
// then written whole: the text is never cut and never overflows.
std::string FormatCodeAndSize(const char* format, int code, uint32_t size) {
  int length = std::snprintf(nullptr, 0, format, code, static_cast<unsigned>(size));
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, code, static_cast<unsigned>(size));
  return text;
}

// The system's temporary folder with its trailing backslash, or empty when
// the system gives none (the package then lands in the current folder).
std::string TempFolder() {
  // GetTempPathA never needs more than MAX_PATH + 1 characters and the zero;
  // a larger answer would mean the folder did not fit, and none is used.
  char buffer[MAX_PATH + 2] = {};
  DWORD length = GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length >= sizeof buffer) return std::string();
  return std::string(buffer, length);
}

int SecondsSince(std::time_t start) { return static_cast<int>(std::time(nullptr) - start); }

// Failure for want of the package: status -2, then the end report. No package
// file exists, so there is nothing to delete.
bool FailWithoutPackage(Install& job, const std::string& errorText, std::time_t start) {
  job.statusCallback(DownloadFailed);
  ReportInstallEnd(1, errorText, SecondsSince(start), profile::kSystemName);
  return false;
}

}  // namespace

bool Install::Run(const std::string& folder) {
  ReportInstallStart(profile::kSystemName);
  // Taken after the start report, whose own duration is not counted.
  const std::time_t start = std::time(nullptr);
  statusCallback(Started);

  std::string url;
  bool located = false;
  for (int attempt = 0; attempt < kLookupAttempts && !located; ++attempt) {
    located = LookupUpdate(url, ProductVersion) == 0;
    if (!located) SleepMilliseconds(kLookupPauseMs);
  }
  // A successful lookup's location is used as it is, even when empty: the
  // download then fails and is retried against the built-in location.
  if (!located) url = PackageUrl;
  statusCallback(Downloading);

  packagePath = TempFolder() + RandomString(12) + ".zip";
  // Runs started within the same second draw the same name.
  DeleteFileA(packagePath.c_str());

  std::string errorText = kDownloadErrorText;
  if (DownloadToFile(url, packagePath, errorText) != 0) {
    DeleteFileA(packagePath.c_str());  // whatever part of it arrived
    url = PackageUrl;
    // The outcome is judged below by the file alone.
    DownloadToFile(url, packagePath, errorText);
  }
  if (!FileExists(packagePath)) {
    errorText += " [file no exist]";
    return FailWithoutPackage(*this, errorText, start);
  }

  // Running copies of the product and its companions would keep their files
  // locked against the clearing and the unpacking.
  for (const char* program : profile::kProgramsToStop) KillProcessByName(program);
  CleanInstallFolder(folder, false);
  statusCallback(Unpacking);
  errorText = kUnpackErrorText;
  if (!FileExists(packagePath)) return FailWithoutPackage(*this, errorText, start);

  int extracted;
  {
    SevenZip::SevenZipExtractor extractor;
    SProgressCallback listener;
    extractor.SetArchivePath(AnsiToWide(packagePath));
    extracted = extractor.ExtractArchive(AnsiToWide(folder), &listener);
  }
  if (extracted != 0) {
    uint32_t size = FileSizeOf(packagePath);
    // The code left behind by the size query: informative only.
    int code = static_cast<int>(GetLastError());
    errorText += FormatCodeAndSize("unzip GetLastError():%d size %u", code, size);
    ReportInstallEnd(1, errorText, kUnpackFailureSeconds, profile::kSystemName);
    DeleteFileA(packagePath.c_str());
    statusCallback(UnpackFailed);
    return false;
  }

  const std::string exe = folder + "\\" + profile::kProductExe;
  if (!FileExists(exe)) {
    uint32_t size = FileSizeOf(packagePath);
    int code = static_cast<int>(GetLastError());
    std::string detail = FormatCodeAndSize("GetLastError():%d size %u", code, size);
    statusCallback(UnpackFailed);
    errorText += detail;
    ReportInstallEnd(1, errorText, SecondsSince(start), profile::kSystemName);
    DeleteFileA(packagePath.c_str());
    return false;
  }

  DeleteFileA(packagePath.c_str());
  statusCallback(CreatingShortcuts);
  CreateDesktopShortcut(exe, profile::kShortcutName, 0);
  CreateStartMenuShortcut(exe, profile::kShortcutName, 0);
  statusCallback(Registering);
  WriteInstallRegistry();
  statusCallback(Finished);
  ReportInstallEnd(0, "success", SecondsSince(start), profile::kSystemName);
  return true;
}

void Install::ReportDownloadProgress(int percent) {
  progressCallback(MapPercent(percent, 0.8, 5.0), std::string());
}

void Install::ReportUnpackProgress(int percent) {
  progressCallback(MapPercent(percent, 0.15, 85.0), std::string());
}
