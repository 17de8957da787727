#include "engine/install.h"

#include <curl/curl.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "archive/seven_zip_extractor.h"
#include "engine/product_profile.h"
#include "engine/staging_listener.h"
#include "net/http_transfer.h"
#include "net/install_reporting.h"
#include "net/update_lookup.h"
#include "system/clock.h"
#include "system/file_helpers.h"
#include "system/folder_checks.h"
#include "system/process_termination.h"
#include "system/protected_temp_file.h"
#include "system/registry_records.h"
#include "system/shortcuts.h"
#include "system/text_conversion.h"
#include "transaction/install_transaction.h"
#include "transaction/staging_check.h"
#include "transaction/stream_stager.h"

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
// the system gives none (the package's folder is then made in the current
// folder).
std::wstring TempFolder() {
  // GetTempPathW never needs more than MAX_PATH + 1 characters and the zero;
  // a larger answer would mean the folder did not fit, and none is used.
  wchar_t buffer[MAX_PATH + 2] = {};
  DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length >= MAX_PATH + 2) return std::wstring();
  return std::wstring(buffer, length);
}

// The old installation's files that stay: the protected names.
TransactionRules TransactionRulesOf() {
  TransactionRules rules;
  for (const char* name : profile::kProtectedNames) rules.protectedNames.push_back(AnsiToWide(name));
  return rules;
}

// The wizard's write probe in the install folder: a plain file, deleted
// through no link.
void RemoveProbe(const std::string& folder) {
  const std::wstring probe = AnsiToWide(folder + "\\" + profile::kProbeFileName);
  const DWORD attributes = GetFileAttributesW(probe.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return;
  DeleteFileW(probe.c_str());
}

// The install drive has room for the unpacked package beside the old
// installation (which is moved, never copied).
bool HasRoomFor(const std::string& folder, uint64_t bytes) {
  ULARGE_INTEGER available = {};
  if (!GetDiskFreeSpaceExW(AnsiToWide(folder).c_str(), &available, nullptr, nullptr)) return true;
  if (available.QuadPart >= bytes) return true;
  SetLastError(ERROR_DISK_FULL);
  return false;
}

int SecondsSince(std::time_t start) { return static_cast<int>(std::time(nullptr) - start); }

// The install folder as it must be before it is cleared or filled: a full
// path, and not a junction, symbolic link or mount point, which could lead
// the clearing and the unpacking into any other folder of the machine.
bool FolderIsSafe(const std::string& folder) {
  return IsFullPath(folder) && !FolderChainHasLink(AnsiToWide(folder));
}

// Failure for want of the package: status -2, then the end report. No byte
// of the package arrived; its empty file and folder go first.
bool FailWithoutPackage(InstallObserver& observer, ProtectedTempFile& package, const std::string& errorText,
                        std::time_t start) {
  package.Delete();
  observer.ReportStatus(DownloadFailed);
  ReportInstallEnd(1, errorText, SecondsSince(start), profile::kSystemName);
  return false;
}

// Failure when unpacking failed or could not begin: the end report with the
// package's size and the fixed figure, the package deleted, then status -3.
bool FailUnpacking(InstallObserver& observer, ProtectedTempFile& package, std::string& errorText) {
  uint32_t size = static_cast<uint32_t>(package.Size());
  // The code left behind by the size query: informative only.
  int code = static_cast<int>(GetLastError());
  errorText += FormatCodeAndSize("unzip GetLastError():%d size %u", code, size);
  ReportInstallEnd(1, errorText, kUnpackFailureSeconds, profile::kSystemName);
  package.Delete();
  observer.ReportStatus(UnpackFailed);
  return false;
}

// Failure without the product executable: status -3, then the end report
// with the measured time, then the package deleted.
bool FailWithoutProduct(InstallObserver& observer, ProtectedTempFile& package, std::string& errorText,
                        std::time_t start) {
  uint32_t size = static_cast<uint32_t>(package.Size());
  int code = static_cast<int>(GetLastError());
  std::string detail = FormatCodeAndSize("GetLastError():%d size %u", code, size);
  observer.ReportStatus(UnpackFailed);
  errorText += detail;
  ReportInstallEnd(1, errorText, SecondsSince(start), profile::kSystemName);
  package.Delete();
  return false;
}

}  // namespace

Install::Install(InstallContext context, InstallObserver& observer)
    : context_(std::move(context)), observer_(observer), productVersion_(context_.productVersion) {}

Install::~Install() = default;

bool Install::Run() {
  const std::string& folder = context_.installFolder;
  // What a run that was stopped left behind is finished or undone before
  // anything else happens; then the wizard's write probe goes, on every path.
  if (IsFullPath(folder)) {
    RecoverInstallFolder(AnsiToWide(folder));
    RemoveProbe(folder);
  }
  // Every run starts from the context: a version found by an earlier run
  // of this object is not carried over.
  productVersion_ = context_.productVersion;
  packagePath_.clear();
  unpackShown_ = 0;
  ReportInstallStart(profile::kSystemName);
  // Taken after the start report, whose own duration is not counted.
  const std::time_t start = std::time(nullptr);
  observer_.ReportStatus(Started);

  std::string url;
  bool located = false;
  for (int attempt = 0; attempt < kLookupAttempts && !located; ++attempt) {
    located = LookupUpdate(url, productVersion_) == 0;
    if (!located) SleepMilliseconds(kLookupPauseMs);
  }
  // A successful lookup's location is used as it is, even when empty: the
  // download then fails and is retried against the built-in location.
  if (!located) url = context_.packageUrl;
  observer_.ReportStatus(Downloading);

  // The package lives in a file that only this run can change, open from
  // here to its deletion: written by the download, checked, unpacked, all
  // through the one handle (system/protected_temp_file.h).
  std::string errorText = kDownloadErrorText;
  ProtectedTempFile package;
  if (package.Create(TempFolder(), L".zip") != 0) {
    // Nowhere to put what arrives: a transfer could only fail to write it.
    errorText = curl_easy_strerror(CURLE_WRITE_ERROR);
    errorText += " [file no exist]";
    return FailWithoutPackage(observer_, package, errorText, start);
  }
  packagePath_ = WideToAnsi(package.path());

  // The package is unpacked into the transaction's work folder while it
  // arrives: the download's writes are teed to a stager that follows the
  // file (transaction/stream_stager.h). Where the folder cannot take it
  // yet, the unpacking waits for the whole package.
  InstallTransaction transaction(AnsiToWide(folder), TransactionRulesOf());
  std::unique_ptr<StreamStager> stager;
  if (FolderIsSafe(folder) && transaction.Begin(package.folder()) == 0) {
    stager = std::make_unique<StreamStager>(transaction, package.path());
    if (stager->Start() != 0) stager.reset();
  }
  const WriteSink tee = stager ? stager->Sink() : WriteSink{};

  // A transfer that breaks is resumed within the call, a few times
  // (net/http_transfer.h); only a call that fails even so is retried, once,
  // against the built-in location, from an empty file.
  if (DownloadToFile(url, package.unsafe_handle(), package.folder(), errorText, DownloadProgressSink(), tee) != 0) {
    package.Empty();  // whatever part of it arrived; the file stays ours
    if (stager) stager->Restarted();
    url = context_.packageUrl;
    // The outcome is judged below by the file alone.
    DownloadToFile(url, package.unsafe_handle(), package.folder(), errorText, DownloadProgressSink(), tee);
  }
  if (package.Size() == 0) {  // no byte arrived
    stager.reset();
    errorText += " [file no exist]";
    return FailWithoutPackage(observer_, package, errorText, start);
  }

  // Nothing is stopped or touched for a package that cannot be installed,
  // nor for an install folder that leads elsewhere: the archive is read whole
  // (every entry's name, link, size and encryption, and the product at its
  // top), and what was staged is compared with its central directory entry
  // by entry; a staging that differs, or a stream that could not be
  // followed, is done again from the whole file. Only then are the programs
  // stopped and the old files swapped for the new ones, under a journal that
  // puts the old installation back on any failure before the commit.
  observer_.ReportStatus(Unpacking);
  errorText = kUnpackErrorText;
  std::vector<SevenZip::StagedRecord> streamed;
  const bool followed = stager && stager->Finish(package.Size(), streamed);
  stager.reset();
  SevenZip::SevenZipExtractor extractor;
  extractor.SetArchivePath(package.path());
  extractor.SetArchiveHandle(package.unsafe_handle());
  const int checked = extractor.CheckArchive(AnsiToWide(profile::kProductExe));
  if (checked == ERROR_FILE_NOT_FOUND) return FailWithoutProduct(observer_, package, errorText, start);
  if (checked != 0) return FailUnpacking(observer_, package, errorText);
  if (!FolderIsSafe(folder) || transaction.Begin(package.folder()) != 0) {
    return FailUnpacking(observer_, package, errorText);
  }
  if (!followed || !StagingMatchesDirectory(streamed, extractor.CheckedEntries(), package.unsafe_handle())) {
    if (transaction.ResetStaging() != 0 || !HasRoomFor(folder, extractor.UnpackedTotal())) {
      return FailUnpacking(observer_, package, errorText);
    }
    NotifyTransactionStep(TransactionStep::StagingFromFile);
    int staged;
    {
      StagingListener listener(UnpackProgressSink());
      staged = extractor.ExtractArchive(transaction.StagingFolder(), &listener);
    }
    if (staged != 0) return FailUnpacking(observer_, package, errorText);
  } else {
    // The stream's local headers carry no attributes: the directory's.
    extractor.ApplyCheckedAttributes(transaction.StagingFolder());
  }
  const DWORD sealed = transaction.Seal(AnsiToWide(profile::kProductExe));
  if (sealed == ERROR_FILE_NOT_FOUND) return FailWithoutProduct(observer_, package, errorText, start);
  if (sealed != 0) return FailUnpacking(observer_, package, errorText);

  // Running copies of the product and its companions would keep their files
  // locked against the swap.
  for (const char* program : profile::kProgramsToStop) KillProcessByName(program);
  if (package.Size() == 0) return FailWithoutPackage(observer_, package, errorText, start);
  if (transaction.Swap(SwapProgressSink()) != 0 || transaction.Commit() != 0) return FailUnpacking(observer_, package, errorText);
  const std::string exe = folder + "\\" + profile::kProductExe;
  if (!FileExists(exe)) return FailWithoutProduct(observer_, package, errorText, start);

  package.Delete();
  observer_.ReportStatus(CreatingShortcuts);
  CreateDesktopShortcut(exe, profile::kShortcutName, 0);
  CreateStartMenuShortcut(exe, profile::kShortcutName, 0);
  observer_.ReportStatus(Registering);
  WriteInstallRegistry(RecordOf(context_, productVersion_));
  observer_.ReportStatus(Finished);
  ReportInstallEnd(0, "success", SecondsSince(start), profile::kSystemName);
  transaction.CleanUp();
  return true;
}

void Install::ReportDownloadProgress(int percent) { observer_.ReportProgress(InstallPhase::Download, percent); }

void Install::ReportUnpackProgress(int percent) {
  unpackShown_ = percent;
  observer_.ReportProgress(InstallPhase::Unpack, percent);
}

ProgressSink Install::DownloadProgressSink() {
  return {[](void* job, int percent) { static_cast<Install*>(job)->ReportDownloadProgress(percent); }, this};
}

ProgressSink Install::SwapProgressSink() {
  return {[](void* self, int percent) {
            auto* job = static_cast<Install*>(self);
            if (percent > job->unpackShown_) job->ReportUnpackProgress(percent);
          },
          this};
}

ProgressSink Install::UnpackProgressSink() {
  return {[](void* job, int percent) { static_cast<Install*>(job)->ReportUnpackProgress(percent); }, this};
}
