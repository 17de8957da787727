// Whole runs of the install job against the stand-ins: the status codes and
// progress it reports, the pauses it makes, the requests the services
// receive, the end report byte for byte, the programs it terminates, and what
// it leaves in the install folder, the temporary folder, the shortcuts and the
// registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "engine/install.h"
#include "engine/testing/install_run_fixture.h"
#include "net/transfer_limits.h"
#include "system/file_helpers.h"
#include "system/testing/install_records.h"
#include "system/testing/test_programs.h"
#include "tests/support/scratch.h"
#include "tests/support/standins_client.h"
#include "transaction/install_transaction.h"

namespace install_test {
namespace {

// Refused and RefusedNoProduct: the package failed its check before anything
// was destroyed; the run reports like UnpackFailed and NoProduct, but no
// program is terminated and the install folder is untouched.
enum class Outcome { Installed, NoPackage, UnpackFailed, NoProduct, Refused, RefusedNoProduct };

bool LeavesEverythingRunning(Outcome outcome) {
  return outcome == Outcome::NoPackage || outcome == Outcome::Refused || outcome == Outcome::RefusedNoProduct;
}
// The end report of failure B (fixed 2 seconds, "unzip GetLastError()...").
bool ReportsUnpackFailure(Outcome outcome) { return outcome == Outcome::UnpackFailed || outcome == Outcome::Refused; }
// The end report of failure C (measured seconds, "GetLastError()...").
bool ReportsNoProduct(Outcome outcome) { return outcome == Outcome::NoProduct || outcome == Outcome::RefusedNoProduct; }

std::vector<int> StatusesOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Installed:
      return {1, 2, 3, 4, 5, 10};
    case Outcome::NoPackage:
      return {1, 2, -2};
    case Outcome::UnpackFailed:
    case Outcome::NoProduct:
    case Outcome::Refused:
    case Outcome::RefusedNoProduct:
      return {1, 2, 3, -3};
  }
  return {};
}

using Files = std::vector<std::pair<std::string, std::string>>;  // path -> content; "x\" is a folder

struct RunCase {
  const char* name;
  std::string package = {};             // served at the offered and the built-in location
  std::function<void()> serve = {};     // further set-up of the stand-ins, or null
  Files before = {};                    // the install folder besides the wizard's ".lifile"
  Outcome outcome;
  std::vector<std::string> after;       // the install folder afterwards
  // The end report's error value. After an unpacking failure or without the
  // product, it is followed by "GetLastError():<code> size <package size>".
  std::string error;
  int lookups;         // requests the update service recorded
  int lookupPauses;    // 1000 ms pauses before status 2
  int downloads;       // download attempts, each ending with its 1000 ms sleep
  int offeredFetches;  // requests at the offered location
  int builtInFetches;  // requests at the built-in location
  std::string version;                  // the run's product version afterwards
  Files contents = {};                  // files whose content is checked afterwards
  long long cutAfter = -1;              // both locations cut the connection after this many bytes
  long long stallAfter = -1;            // both locations stop sending after this many bytes
  bool progressToTheEnd = false;        // download progress ends at 85, unpack progress at 100
  bool progressNeverFalls = false;      // download progress never goes back (one download call)
  // The pauses after status 2, in order, where they are more than one
  // 1000 ms sleep per download (the pauses before requests for the rest).
  std::vector<unsigned> downloadPauses = {};
  long long partLeft = -1;              // the package's size after the transfers, when not cutAfter
  // The product and its three companions run from the install folder before
  // the run; copies there are locked while they run.
  bool programsRunning = false;
};

// The programs the job terminates, in the install folder of a case that runs them.
const std::vector<std::string> kPrograms = {"Marrowtide.exe", "adb.exe", "hostbridge.exe", "linkserver.exe"};

const char kDownloadError[] = "Erreur de t\xa8\xa6" "l\xa8\xa6" "chargement";  // GBK bytes of é
const char kBadPeer[] = "SSL peer certificate or SSH remote key was not OK";

// A previous installation in the install folder.
const Files kOldInstall = {
    {"set.ini", "old settings"}, {"old.dll", "x"}, {"plugins\\", ""}, {"plugins\\old.dll", "x"}};
// kOldInstall untouched; the wizard's probe is gone on every path.
const std::vector<std::string> kOldInstallUntouched = {"set.ini", "old.dll", "plugins\\", "plugins\\old.dll"};
const std::vector<std::string> kGoodPackage = {"Marrowtide.exe", "unins000.exe", "set.ini",
                                               "a\\",            "a\\b\\",       "a\\b\\c.dll"};

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void ServeErrorPage() {
  standins::Route page = Package("page.html");
  page.status = 502;
  page.contentType = "text/html";
  standins::SetRoute("download", kOfferedPath, page);
  standins::SetRoute("download", kBuiltInPath, page);
}

std::vector<RunCase> Cases() {
  const std::string offered = standins::BaseUrl("download") + kOfferedPath;
  const std::string plainHttp = std::string("http://") + build_settings::kDownloadHost + kOfferedPath;
  return {
      // The old copies of the programs are gone from the folder: they were
      // terminated before it was cleared.
      {.name = "Installed", .package = "good.zip", .outcome = Outcome::Installed, .after = kGoodPackage,
       .error = "success", .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1,
       .builtInFetches = 0, .version = "8.0.1", .programsRunning = true},
      {.name = "NestedFolders", .package = "nested.zip", .outcome = Outcome::Installed,
       .after = {"Marrowtide.exe", "a\\", "a\\b\\", "a\\b\\c.dll", "x\\", "x\\y\\", "x\\y\\z\\", "x\\y\\z\\deep.txt"},
       .error = "success", .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1,
       .builtInFetches = 0, .version = "8.0.1", .contents = {{"x\\y\\z\\deep.txt", "deep\n"}}},
      {.name = "ProtectedFilesKeptThenReplacedByThePackage", .package = "good.zip",
       .before = {{"set.ini", "old settings"}, {".license", "licence"}, {"hw.db", "database"}, {"old.dll", "x"},
                  {"plugins\\", ""}, {"plugins\\old.dll", "x"}, {"plugins\\hw.db", "plugin database"}},
       .outcome = Outcome::Installed, .after = Plus(kGoodPackage, {".license", "hw.db", "plugins\\", "plugins\\hw.db"}),
       .error = "success", .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1,
       .builtInFetches = 0, .version = "8.0.1",
       .contents = {{"set.ini", "[package]\nfrom=package\n"}, {".license", "licence"}, {"hw.db", "database"},
                    {"plugins\\hw.db", "plugin database"}}},
      {.name = "PackageAboveFiveMiB", .package = "stored_6m.zip", .outcome = Outcome::Installed,
       .after = {"Marrowtide.exe", "data.bin"}, .error = "success", .lookups = 1, .lookupPauses = 0,
       .downloads = 1, .offeredFetches = 1, .builtInFetches = 0, .version = "8.0.1", .progressToTheEnd = true},
      {.name = "UpdateServiceDown", .package = "good.zip", .serve = [] { standins::Down("update"); },
       .outcome = Outcome::Installed, .after = kGoodPackage, .error = "success", .lookups = 0, .lookupPauses = 5,
       .downloads = 1, .offeredFetches = 0, .builtInFetches = 1, .version = "7.2.190"},
      {.name = "UpdateServiceRefuses", .package = "good.zip",
       .serve =
           [offered] {
             standins::SetRoute("update", "/getversion",
                                Body("{\"code\":1,\"durl\":\"" + offered + "\",\"newver\":\"9.9.9\"}"));
           },
       .outcome = Outcome::Installed, .after = kGoodPackage, .error = "success", .lookups = 5, .lookupPauses = 5,
       .downloads = 1, .offeredFetches = 0, .builtInFetches = 1, .version = "7.2.190"},
      {.name = "UpdateServiceCertificateOfUnknownCa", .package = "good.zip",
       .serve = [] { standins::SetCert("update", "other_ca"); }, .outcome = Outcome::Installed,
       .after = kGoodPackage, .error = "success", .lookups = 0, .lookupPauses = 5, .downloads = 1,
       .offeredFetches = 0, .builtInFetches = 1, .version = "7.2.190"},
      {.name = "UpdateServiceCertificateForOtherHost", .package = "good.zip",
       .serve = [] { standins::SetCert("update", "other_host"); }, .outcome = Outcome::Installed,
       .after = kGoodPackage, .error = "success", .lookups = 0, .lookupPauses = 5, .downloads = 1,
       .offeredFetches = 0, .builtInFetches = 1, .version = "7.2.190"},
      {.name = "EmptyLocation", .package = "good.zip", .serve = [] { Offer("", "8.0.1"); },
       .outcome = Outcome::Installed, .after = kGoodPackage, .error = "success", .lookups = 1, .lookupPauses = 0,
       .downloads = 2, .offeredFetches = 0, .builtInFetches = 1, .version = "8.0.1"},
      {.name = "PlainHttpLocationRefused", .package = "good.zip", .serve = [plainHttp] { Offer(plainHttp, "8.0.1"); },
       .outcome = Outcome::Installed, .after = kGoodPackage, .error = "success", .lookups = 1, .lookupPauses = 0,
       .downloads = 2, .offeredFetches = 0, .builtInFetches = 1, .version = "8.0.1"},
      // Without a package nothing is terminated.
      {.name = "BothTransfersFail", .package = "good.zip", .serve = [] { standins::Down("download"); },
       .before = kOldInstall, .outcome = Outcome::NoPackage, .after = Plus(kOldInstallUntouched, kPrograms),
       .error = "Couldn't connect to server [file no exist]", .lookups = 1, .lookupPauses = 0, .downloads = 2,
       .offeredFetches = 0, .builtInFetches = 0, .version = "8.0.1", .contents = {{"set.ini", "old settings"}},
       .programsRunning = true},
      {.name = "DownloadCertificateOfUnknownCa", .package = "good.zip",
       .serve = [] { standins::SetCert("download", "other_ca"); }, .before = kOldInstall,
       .outcome = Outcome::NoPackage, .after = kOldInstallUntouched,
       .error = std::string(kBadPeer) + " [file no exist]", .lookups = 1, .lookupPauses = 0, .downloads = 2,
       .offeredFetches = 0, .builtInFetches = 0, .version = "8.0.1"},
      {.name = "DownloadCertificateForOtherHost", .package = "good.zip",
       .serve = [] { standins::SetCert("download", "other_host"); }, .before = kOldInstall,
       .outcome = Outcome::NoPackage, .after = kOldInstallUntouched,
       .error = std::string(kBadPeer) + " [file no exist]", .lookups = 1, .lookupPauses = 0, .downloads = 2,
       .offeredFetches = 0, .builtInFetches = 0, .version = "8.0.1"},
      {.name = "EmptyBody",
       .serve =
           [] {
             standins::SetRoute("download", kOfferedPath, Body(""));
             standins::SetRoute("download", kBuiltInPath, Body(""));
           },
       .before = kOldInstall, .outcome = Outcome::NoPackage, .after = kOldInstallUntouched,
       .error = std::string(kDownloadError) + " [file no exist]", .lookups = 1, .lookupPauses = 0,
       .downloads = 1, .offeredFetches = 1, .builtInFetches = 0, .version = "8.0.1"},
      // A package that is no archive is refused before anything is
      // destroyed: the running product and the old installation stay.
      {.name = "HtmlPageInsteadOfZip", .package = "page.html", .serve = ServeErrorPage, .before = kOldInstall,
       .outcome = Outcome::Refused, .after = Plus(kOldInstallUntouched, kPrograms), .error = "unzip error 03unzip ",
       .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1, .builtInFetches = 0,
       .version = "8.0.1", .contents = {{"set.ini", "old settings"}}, .programsRunning = true},
      // The first cut transfer is retried; the second leaves a part of the
      // package, which fails the check: nothing is destroyed.
      {.name = "BothTransfersCut", .package = "good.zip", .before = kOldInstall, .outcome = Outcome::Refused,
       .after = Plus(kOldInstallUntouched, kPrograms), .error = "unzip error 03unzip ", .lookups = 1,
       .lookupPauses = 0, .downloads = 2, .offeredFetches = 1, .builtInFetches = 1, .version = "8.0.1",
       .contents = {{"set.ini", "old settings"}}, .cutAfter = 300, .programsRunning = true},
      {.name = "ZipWithoutTheProduct", .package = "no_exe.zip", .before = kOldInstall,
       .outcome = Outcome::RefusedNoProduct, .after = Plus(kOldInstallUntouched, kPrograms),
       .error = "unzip error 03", .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1,
       .builtInFetches = 0, .version = "8.0.1", .contents = {{"set.ini", "old settings"}}, .programsRunning = true},
      {.name = "EntryLeavingTheFolder", .package = "dotdot.zip", .before = kOldInstall,
       .outcome = Outcome::Refused, .after = kOldInstallUntouched, .error = "unzip error 03unzip ",
       .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1, .builtInFetches = 0,
       .version = "8.0.1"},
      {.name = "LinkLeadingOutOfTheFolder", .package = "symlink.zip", .before = kOldInstall,
       .outcome = Outcome::Refused, .after = kOldInstallUntouched, .error = "unzip error 03unzip ",
       .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1, .builtInFetches = 0,
       .version = "8.0.1"},
      // An encrypted entry cannot be unpacked without a password: refused.
      {.name = "EncryptedPackage", .package = "encrypted.zip", .before = kOldInstall,
       .outcome = Outcome::Refused, .after = kOldInstallUntouched, .error = "unzip error 03unzip ",
       .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1, .builtInFetches = 0,
       .version = "8.0.1"},
      // Headers that agree with each other and lie about the data pass the
      // check; the unpacking into the work folder finds the lie and stops
      // before anything is stopped or moved: the old installation stays
      // whole, and nothing of the package is left.
      // Every header sound, the data of a late entry damaged: found while
      // unpacking into the work folder, before anything is stopped or moved.
      {.name = "LateEntryDamaged", .package = "late_bad_crc.zip", .before = kOldInstall,
       .outcome = Outcome::Refused, .after = Plus(kOldInstallUntouched, kPrograms),
       .error = "unzip error 03unzip ", .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1,
       .builtInFetches = 0, .version = "8.0.1", .contents = {{"set.ini", "old settings"}, {"old.dll", "x"}},
       .programsRunning = true},
      {.name = "EntryLyingAboutItsSize", .package = "size_lie.zip", .before = kOldInstall,
       .outcome = Outcome::Refused, .after = Plus(kOldInstallUntouched, kPrograms),
       .error = "unzip error 03unzip ", .lookups = 1, .lookupPauses = 0, .downloads = 1, .offeredFetches = 1,
       .builtInFetches = 0, .version = "8.0.1", .contents = {{"set.ini", "old settings"}},
       .programsRunning = true},
  };
}

// Transfers that would never end without their limits: each ends within
// bounded time in the job's retry path.
std::vector<RunCase> BoundedTransferCases() {
  const std::string offered = standins::BaseUrl("download") + kOfferedPath;
  const std::string builtIn = standins::BaseUrl("download") + kBuiltInPath;
  auto loop = [](const std::string& path, const std::string& url) {
    standins::Route redirect;
    redirect.status = 302;
    redirect.location = url;  // itself
    standins::SetRoute("download", path, redirect);
  };
  // The first request and five redirects; the sixth is not followed.
  constexpr int kLoopRequests = 6;
  return {
      {.name = "RedirectLoopThenBuiltIn", .package = "good.zip",
       .serve = [loop, offered] { loop(kOfferedPath, offered); }, .outcome = Outcome::Installed,
       .after = kGoodPackage, .error = "success", .lookups = 1, .lookupPauses = 0, .downloads = 2,
       .offeredFetches = kLoopRequests, .builtInFetches = 1, .version = "8.0.1"},
      {.name = "RedirectLoopEverywhere", .package = "good.zip",
       .serve =
           [loop, offered, builtIn] {
             loop(kOfferedPath, offered);
             loop(kBuiltInPath, builtIn);
           },
       .before = kOldInstall, .outcome = Outcome::NoPackage, .after = Plus(kOldInstallUntouched, kPrograms),
       .error = "Number of redirects hit maximum amount [file no exist]", .lookups = 1, .lookupPauses = 0,
       .downloads = 2, .offeredFetches = kLoopRequests, .builtInFetches = kLoopRequests, .version = "8.0.1",
       .programsRunning = true},
      {.name = "StallThenBuiltIn", .package = "good.zip",
       .serve =
           [] {
             standins::Route stalled = Package("good.zip");
             stalled.stallAfter = 100;
             standins::SetRoute("download", kOfferedPath, stalled);
           },
       .outcome = Outcome::Installed, .after = kGoodPackage, .error = "success", .lookups = 1,
       .lookupPauses = 0, .downloads = 2, .offeredFetches = 1, .builtInFetches = 1, .version = "8.0.1"},
      // The second transfer's part fails the package check: nothing is destroyed.
      {.name = "StallEverywhere", .package = "good.zip", .before = kOldInstall, .outcome = Outcome::Refused,
       .after = Plus(kOldInstallUntouched, kPrograms), .error = "unzip error 03unzip ", .lookups = 1,
       .lookupPauses = 0, .downloads = 2, .offeredFetches = 1, .builtInFetches = 1, .version = "8.0.1",
       .stallAfter = 100, .programsRunning = true},
  };
}

// A package route that sends an ETag and, with ranges "honour", answers a
// request for the rest with it; each reply's part cut after cutAfter bytes
// (-1: never).
standins::Route Resumable(const std::string& package, const std::string& ranges, long long cutAfter) {
  standins::Route route = Package(package);
  route.etag = "\"pkg-1\"";
  route.ranges = ranges;
  route.dropAfter = cutAfter;
  return route;
}

// Transfers that break: resumed within the download call, and only after
// its tries are used up does the job fall back to the built-in location.
std::vector<RunCase> ResumeCases() {
  const long long big = PackageSize("stored_6m.zip");
  return {
      // One request for the rest, within the one download call.
      {.name = "CutAt40PercentResumes", .package = "stored_6m.zip",
       .serve =
           [big] {
             standins::SetRoute("download", kOfferedPath, Resumable("stored_6m.zip", "honour", big * 2 / 5));
             standins::ThenRoute("download", kOfferedPath, Resumable("stored_6m.zip", "honour", -1));
           },
       .outcome = Outcome::Installed, .after = {"Marrowtide.exe", "data.bin"}, .error = "success", .lookups = 1,
       .lookupPauses = 0, .downloads = 1, .offeredFetches = 2, .builtInFetches = 0, .version = "8.0.1",
       .progressToTheEnd = true, .progressNeverFalls = true, .downloadPauses = {1000, 1000}},
      // The whole package again: the bar holds until the file passes the
      // part that arrived first.
      {.name = "RangesIgnoredStartsOver", .package = "stored_6m.zip",
       .serve =
           [big] {
             standins::SetRoute("download", kOfferedPath, Resumable("stored_6m.zip", "", big * 2 / 5));
             standins::ThenRoute("download", kOfferedPath, Resumable("stored_6m.zip", "", -1));
           },
       .outcome = Outcome::Installed, .after = {"Marrowtide.exe", "data.bin"}, .error = "success", .lookups = 1,
       .lookupPauses = 0, .downloads = 1, .offeredFetches = 2, .builtInFetches = 0, .version = "8.0.1",
       .progressToTheEnd = true, .progressNeverFalls = true, .downloadPauses = {1000, 1000}},
      // Every reply is cut: three requests for the rest, then the built-in
      // location, as before.
      {.name = "ResumesUsedUpThenBuiltIn", .package = "stored_6m.zip",
       .serve =
           [big] { standins::SetRoute("download", kOfferedPath, Resumable("stored_6m.zip", "honour", big / 5)); },
       .outcome = Outcome::Installed, .after = {"Marrowtide.exe", "data.bin"}, .error = "success", .lookups = 1,
       .lookupPauses = 0, .downloads = 2, .offeredFetches = 4, .builtInFetches = 1, .version = "8.0.1",
       .progressToTheEnd = true, .downloadPauses = {1000, 2000, 4000, 1000, 1000}},
      // And where the built-in location breaks as well, its own three: the
      // part that arrived (the first 200 of 661 bytes) fails the check,
      // nothing is destroyed.
      {.name = "ResumesUsedUpEverywhere", .package = "good.zip",
       .serve =
           [] {
             standins::SetRoute("download", kOfferedPath, Resumable("good.zip", "honour", 50));
             standins::SetRoute("download", kBuiltInPath, Resumable("good.zip", "honour", 50));
           },
       .before = kOldInstall, .outcome = Outcome::Refused, .after = Plus(kOldInstallUntouched, kPrograms),
       .error = "unzip error 03unzip ", .lookups = 1, .lookupPauses = 0, .downloads = 2, .offeredFetches = 4,
       .builtInFetches = 4, .version = "8.0.1", .contents = {{"set.ini", "old settings"}},
       .downloadPauses = {1000, 2000, 4000, 1000, 1000, 2000, 4000, 1000}, .partLeft = 200, .programsRunning = true},
  };
}

// Reads a decimal integer (with its sign) from the front of text.
bool TakeInt(std::string& text, long long& value) {
  size_t digits = text.find_first_not_of("-0123456789");
  if (digits == std::string::npos) digits = text.size();
  if (digits == 0 || (digits == 1 && text[0] == '-')) return false;
  value = std::stoll(text.substr(0, digits));
  text.erase(0, digits);
  return true;
}

bool TakePrefix(std::string& text, const std::string& prefix) {
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  text.erase(0, prefix.size());
  return true;
}

struct EndReport {
  long long status = -1;
  long long seconds = -1;
  std::string error;
};

// soft=marrowtide&status=%d&tm=%d&system=win&error=%s&lang=en
bool ParseEndReport(std::string body, EndReport& report) {
  const std::string tail = "&lang=en";
  if (body.size() < tail.size() || body.compare(body.size() - tail.size(), tail.size(), tail) != 0) return false;
  body.erase(body.size() - tail.size());
  if (!TakePrefix(body, "soft=marrowtide&status=") || !TakeInt(body, report.status)) return false;
  if (!TakePrefix(body, "&tm=") || !TakeInt(body, report.seconds)) return false;
  if (!TakePrefix(body, "&system=win&error=")) return false;
  report.error = body;
  return true;
}

void ExpectFiles(const std::string& folder, const Files& files) {
  for (const auto& [path, content] : files) {
    EXPECT_TRUE(scratch::ReadFile(folder + "\\" + path) == content) << path << " holds the wrong bytes";
  }
}

void MakeFiles(const std::string& folder, const Files& files) {
  for (const auto& [path, content] : files) {
    if (path.back() == '\\') {
      ASSERT_TRUE(CreateDirectoryA((folder + "\\" + path).c_str(), nullptr)) << path;
    } else {
      ASSERT_TRUE(scratch::WriteFile(folder + "\\" + path, content)) << path;
    }
  }
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// When each status came, relative to the end report, the package file, the
// shortcuts and the registry records.
void ExpectOrder(Outcome outcome, const RunSeen& seen) {
  for (const StatusSeen& s : seen.statuses) {
    SCOPED_TRACE("status " + std::to_string(s.status));
    // The shortcuts come after status 4, the registry records after status 5.
    EXPECT_EQ(s.linksExist, s.status == 5 || s.status == 10);
    EXPECT_EQ(s.recordsExist, s.status == 10);
    switch (s.status) {
      case 4:  // the package is deleted before status 4
        EXPECT_FALSE(s.packageExists);
        break;
      case 10:  // the end report follows status 10
      case -2:  // and status -2
        EXPECT_EQ(s.endReports, 0);
        break;
      case -3:
        if (ReportsUnpackFailure(outcome)) {  // end report, deletion, then status -3
          EXPECT_EQ(s.endReports, 1);
          EXPECT_FALSE(s.packageExists);
        } else {  // status -3, then end report and deletion
          EXPECT_EQ(s.endReports, 0);
          EXPECT_TRUE(s.packageExists);
        }
        break;
    }
  }
}

void ExpectProgress(const RunCase& c, const RunSeen& seen) {
  std::vector<int> download, unpack;
  for (const auto& [status, overall] : seen.progress) {
    if (status == 2) {
      EXPECT_GE(overall, 5);
      EXPECT_LE(overall, 85);
      download.push_back(overall);
    } else if (status == 3) {
      EXPECT_GE(overall, 85);
      EXPECT_LE(overall, 100);
      unpack.push_back(overall);
    } else {
      ADD_FAILURE() << "progress " << overall << " after status " << status;
    }
  }
  if (c.progressNeverFalls) {
    ASSERT_FALSE(download.empty());
    for (size_t i = 1; i < download.size(); ++i) {
      EXPECT_GE(download[i], download[i - 1]) << "the bar went back at report " << i;
    }
  }
  if (c.progressToTheEnd) {
    ASSERT_FALSE(download.empty());
    EXPECT_EQ(download.back(), 85);
    ASSERT_FALSE(unpack.empty());
    EXPECT_EQ(unpack.back(), 100);
  }
}

void ExpectPauses(const RunCase& c, const RunSeen& seen) {
  int lookupPauses = 0, registryPauses = 0;
  std::vector<unsigned> downloadPauses;
  for (const auto& [status, ms] : seen.pauses) {
    if (status == 5) {  // the registry records' 500 ms
      EXPECT_EQ(ms, 500u);
      ++registryPauses;
      continue;
    }
    if (status == 2) {
      downloadPauses.push_back(ms);
      continue;
    }
    EXPECT_EQ(ms, 1000u);
    if (status == 1) {
      ++lookupPauses;
    } else {
      ADD_FAILURE() << "a pause after status " << status;
    }
  }
  EXPECT_EQ(lookupPauses, c.lookupPauses);
  // Unless a case says otherwise: each download's 1000 ms, nothing else.
  const std::vector<unsigned> expected =
      c.downloadPauses.empty() ? std::vector<unsigned>(c.downloads, 1000u) : c.downloadPauses;
  EXPECT_EQ(downloadPauses, expected);
  EXPECT_EQ(registryPauses, c.outcome == Outcome::Installed ? 1 : 0);
}

// After a success both shortcuts point at the product and the registry
// records name the base folder and the version; after a failure neither exists.
void ExpectShortcutsAndRecords(const RunCase& c, const std::string& folder) {
  using namespace install_records;
  if (c.outcome != Outcome::Installed) {
    EXPECT_FALSE(scratch::Exists(kDesktopLink));
    EXPECT_FALSE(scratch::Exists(kStartMenuLink));
    EXPECT_FALSE(KeyExists(kInstallKey));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    return;
  }
  const std::string exe = folder + "\\Marrowtide.exe";
  for (const char* linkPath : {kDesktopLink, kStartMenuLink}) ExpectLink(linkPath, exe, folder);
  const std::string base = folder.substr(0, folder.rfind('\\'));
  EXPECT_EQ(RegistryText(kInstallKey, "InstallDir"), base);
  EXPECT_EQ(RegistryText(kInstallKey, "Version"), c.version);
  EXPECT_EQ(RegistryText(kInstallKey, "AllUser"), "1");
  EXPECT_EQ(RegistryText(kUninstallKey, "DisplayName"), "Marrowtide");
  EXPECT_EQ(RegistryText(kUninstallKey, "Publisher"), "Marrowtide Technology Co., Ltd");
  EXPECT_EQ(RegistryText(kUninstallKey, "HelpLink"), std::string("https://") + build_settings::kWebHost);
  EXPECT_EQ(RegistryText(kUninstallKey, "DisplayVersion"), c.version);
  EXPECT_EQ(RegistryText(kUninstallKey, "InstallLocation"), folder);
  EXPECT_EQ(RegistryText(kUninstallKey, "UninstallString"), "\"" + folder + "\\unins000.exe\"");
  EXPECT_EQ(RegistryText(kUninstallKey, "DisplayIcon"), exe);
}

using Programs = std::vector<std::unique_ptr<test_programs::RunningProgram>>;

Programs StartPrograms(const std::string& folder) {
  Programs programs;
  for (const std::string& name : kPrograms) {
    programs.push_back(std::make_unique<test_programs::RunningProgram>(folder, name));
    EXPECT_TRUE(programs.back()->listed()) << name << " did not start";
  }
  return programs;
}

// Terminated (exit code -1) once the job got as far as clearing the folder;
// still running, until the test ends them, when it failed for want of a package.
void ExpectProgramsEnded(Outcome outcome, Programs& programs) {
  for (auto& program : programs) {
    if (LeavesEverythingRunning(outcome)) {
      EXPECT_EQ(program->Finish(), test_programs::RunningProgram::kFinishedByTest)
          << program->fileName() << " was terminated";
    } else {
      EXPECT_EQ(program->WaitForExit(), 0xFFFFFFFFu) << program->fileName() << " was not terminated";
    }
  }
}

void ExpectReports(const RunCase& c) {
  ASSERT_EQ(standins::RequestCount("report", "/install_start"), 1);
  EXPECT_EQ(standins::RequestBody("report", "/install_start", 0), "soft=marrowtide&system=win&lang=en");
  ASSERT_EQ(standins::RequestCount("report", "/install_end"), 1);
  std::string body = standins::RequestBody("report", "/install_end", 0);
  EndReport report;
  ASSERT_TRUE(ParseEndReport(body, report)) << body;
  EXPECT_EQ(report.status, c.outcome == Outcome::Installed ? 0 : 1);
  if (ReportsUnpackFailure(c.outcome)) {
    EXPECT_EQ(report.seconds, 2);
  } else {
    // Measured; the pauses were not slept.
    EXPECT_GE(report.seconds, 0);
    EXPECT_LE(report.seconds, 60);
  }
  if (ReportsUnpackFailure(c.outcome) || ReportsNoProduct(c.outcome)) {
    unsigned size = c.partLeft >= 0     ? static_cast<unsigned>(c.partLeft)
                    : c.cutAfter >= 0   ? static_cast<unsigned>(c.cutAfter)
                    : c.stallAfter >= 0 ? static_cast<unsigned>(c.stallAfter)
                                        : PackageSize(c.package);
    std::string rest = report.error;
    long long code = 0;
    EXPECT_TRUE(TakePrefix(rest, c.error + "GetLastError():") && TakeInt(rest, code) &&
                rest == " size " + std::to_string(size))
        << report.error;
  } else {
    EXPECT_TRUE(report.error == c.error) << report.error;
  }
}

// The letters of the package's folder and file names.
bool AllLetters(const std::string& name) {
  return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ==
                              std::string::npos;
}

// Runs one case in the scratch folder run<index> and checks everything it
// promises.
void RunCaseAndCheck(InstallRunTest& test, const RunCase& c, int index) {
  {
    SCOPED_TRACE(c.name);
    standins::Reset();
    Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
    if (!c.package.empty()) {
      standins::Route route = Package(c.package);
      route.dropAfter = c.cutAfter;
      route.stallAfter = c.stallAfter;
      standins::SetRoute("download", kOfferedPath, route);
      standins::SetRoute("download", kBuiltInPath, route);
    }
    if (c.serve) c.serve();
    install_records::RemoveAll();
    std::string folder = test.MakeInstallFolder("run" + std::to_string(index));
    std::string base = folder.substr(0, folder.rfind('\\'));
    MakeFiles(folder, c.before);
    Programs programs;
    if (c.programsRunning) programs = StartPrograms(folder);
    std::vector<std::string> zipsBefore = TempZips();

    RunSeen seen = test.Run(folder);

    EXPECT_EQ(seen.result, c.outcome == Outcome::Installed);
    std::vector<int> statuses;
    for (const StatusSeen& s : seen.statuses) statuses.push_back(s.status);
    EXPECT_EQ(statuses, StatusesOf(c.outcome));
    ExpectOrder(c.outcome, seen);
    ExpectProgress(c, seen);
    ExpectPauses(c, seen);

    EXPECT_EQ(standins::RequestCount("update", "/getversion"), c.lookups);
    EXPECT_EQ(standins::RequestCount("download", kOfferedPath), c.offeredFetches);
    EXPECT_EQ(standins::RequestCount("download", kBuiltInPath), c.builtInFetches);
    ExpectReports(c);
    EXPECT_EQ(seen.version, c.version);

    if (c.programsRunning) ExpectProgramsEnded(c.outcome, programs);
    ExpectShortcutsAndRecords(c, folder);

    EXPECT_EQ(scratch::ListTree(folder), Sorted(c.after));
    ExpectFiles(folder, c.contents);
    // Nothing lands beside the install folder.
    for (const std::string& path : scratch::ListTree(base)) {
      EXPECT_EQ(path.rfind("Marrowtide\\", 0), 0u) << path << " written outside the install folder";
    }

    // The package went to a fresh folder of its own in the temporary
    // folder, both named with 12 random letters, and both are gone.
    const std::string temp = TempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(seen.packagePath.rfind(temp, 0), 0u) << seen.packagePath;
    const std::string rest = seen.packagePath.substr(std::min(temp.size(), seen.packagePath.size()));
    ASSERT_EQ(rest.size(), 12u + 1 + 12 + 4) << seen.packagePath;
    EXPECT_TRUE(AllLetters(rest.substr(0, 12))) << seen.packagePath;
    EXPECT_EQ(rest[12], '\\') << seen.packagePath;
    EXPECT_TRUE(AllLetters(rest.substr(13, 12))) << seen.packagePath;
    EXPECT_EQ(rest.substr(25), ".zip");
    EXPECT_FALSE(scratch::Exists(seen.packagePath));
    EXPECT_FALSE(scratch::Exists(temp + rest.substr(0, 12))) << "the package's folder is left behind";
    EXPECT_EQ(TempZips(), zipsBefore);

    scratch::RemoveTree(base);
  }
}

TEST_F(InstallRunTest, Runs) {
  int index = 0;
  for (const RunCase& c : Cases()) RunCaseAndCheck(*this, c, index++);
}

TEST_F(InstallRunTest, BrokenTransfersResumeBeforeTheBuiltInLocation) {
  int index = 200;
  for (const RunCase& c : ResumeCases()) {
    RunCaseAndCheck(*this, c, index++);
    // Every request the job made for the rest asked for it from where the
    // one before it broke, with the first reply's validator.
    for (const char* path : {kOfferedPath, kBuiltInPath}) {
      for (int i = 1; i < standins::RequestCount("download", path); ++i) {
        SCOPED_TRACE(std::string(c.name) + " " + path + " request " + std::to_string(i));
        const std::string range = standins::RequestHeader("download", path, i, "Range");
        EXPECT_EQ(range.rfind("bytes=", 0), 0u) << range;
        EXPECT_EQ(standins::RequestHeader("download", path, i, "If-Range"), "\"pkg-1\"");
      }
    }
  }
}

// The package is unpacked while it arrives when its local headers can be
// followed, also across a resumed transfer and one that started over; a
// package whose stored entries keep their sizes in data descriptors cannot
// be followed and is unpacked again from the whole file. Either way the same
// files arrive.
TEST_F(InstallRunTest, StagedFromTheStreamOrAgainFromTheFileTheSameFilesArrive) {
  const long long big = PackageSize("stored_6m.zip");
  struct StagingCase {
    const char* name;
    std::string package;
    std::function<void()> serve;
    bool fromFile;
    std::vector<std::string> after;
  };
  const std::vector<StagingCase> cases = {
      {"Followed", "good.zip", nullptr, false, kGoodPackage},
      {"DataDescriptorsOfStoredEntries", "descriptors.zip", nullptr, true, kGoodPackage},
      {"FollowedAcrossAResume", "stored_6m.zip",
       [big] {
         standins::SetRoute("download", kOfferedPath, Resumable("stored_6m.zip", "honour", big * 2 / 5));
         standins::ThenRoute("download", kOfferedPath, Resumable("stored_6m.zip", "honour", -1));
       },
       false, {"Marrowtide.exe", "data.bin"}},
      {"FollowedAgainAfterAStartOver", "stored_6m.zip",
       [big] {
         standins::SetRoute("download", kOfferedPath, Resumable("stored_6m.zip", "", big * 2 / 5));
         standins::ThenRoute("download", kOfferedPath, Resumable("stored_6m.zip", "", -1));
       },
       false, {"Marrowtide.exe", "data.bin"}},
  };
  int index = 400;
  for (const StagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
    standins::SetRoute("download", kOfferedPath, Package(c.package));
    if (c.serve) c.serve();
    const std::string folder = MakeInstallFolder("run" + std::to_string(index++));
    int fromFile = 0;
    SetTransactionStepHookForTesting([&fromFile](TransactionStep step) {
      if (step == TransactionStep::StagingFromFile) ++fromFile;
    });
    RunSeen seen = Run(folder);
    SetTransactionStepHookForTesting(nullptr);

    EXPECT_TRUE(seen.result);
    EXPECT_EQ(fromFile, c.fromFile ? 1 : 0);
    EXPECT_EQ(scratch::ListTree(folder), Sorted(c.after));
    if (c.package == "stored_6m.zip") {
      EXPECT_EQ(FileSizeOf(folder + "\\data.bin"), 6u << 20);
    } else {
      EXPECT_EQ(scratch::ReadFile(folder + "\\a\\b\\c.dll"), "MZ library\n");
      EXPECT_EQ(scratch::ReadFile(folder + "\\set.ini"), "[package]\nfrom=package\n");
    }
    scratch::RemoveTree(folder.substr(0, folder.rfind('\\')));
  }
}

// A file that fits below MAX_PATH in the install folder but not in the work
// folder inside it (its name is longer by "\~mt\s") is staged and moved
// through the literal form of the path. Wine does not hold the wide
// functions to MAX_PATH (measured: the same run passes with plain paths), so
// here this shows the long names staged, compared and placed whole; the
// limit itself is Windows's.
TEST_F(InstallRunTest, AFileNearMaxPathIsStagedAndPlaced) {
  const std::string entry = std::string(60, 'd') + "\\" + std::string(60, 'e') + "\\" + std::string(60, 'f') +
                            "\\long-path-file.txt";
  // base\Marrowtide\entry is 255 characters: within MAX_PATH.
  const std::string prefix = "C:\\marrowtide-tests\\";
  const size_t baseName = 255 - prefix.size() - std::string("\\Marrowtide\\").size() - entry.size();
  const std::string folder = MakeInstallFolder(std::string(baseName, 'b'));
  ASSERT_EQ((folder + "\\" + entry).size(), 255u);
  standins::Reset();
  Offer(standins::BaseUrl("download") + kOfferedPath, "8.0.1");
  standins::SetRoute("download", kOfferedPath, Package("long_path.zip"));

  RunSeen seen = Run(folder);

  EXPECT_TRUE(seen.result);
  EXPECT_EQ(scratch::ReadFile(folder + "\\" + entry), "deep\n");
  scratch::RemoveTree(folder.substr(0, folder.rfind('\\')));
}

TEST_F(InstallRunTest, TransfersThatWouldNeverEndEndInTheRetryPath) {
  // The stall limit is shortened; nothing else in these cases pauses.
  ScopedStallSecondsForTesting shortLimit(2);
  int index = 100;
  for (const RunCase& c : BoundedTransferCases()) {
    const ULONGLONG started = GetTickCount64();
    RunCaseAndCheck(*this, c, index++);
    // A bound on what counts as hung, not a performance figure.
    EXPECT_LT(GetTickCount64() - started, 60000u) << c.name;
  }
}

}  // namespace
}  // namespace install_test
