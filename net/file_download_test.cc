#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "net/http_transfer.h"
#include "net/testing/download_helpers.h"
#include "net/transfer_limits.h"
#include "system/clock.h"
#include "tests/support/scratch.h"
#include "tests/support/small_drive.h"
#include "tests/support/standins_client.h"

namespace {

using download_test::DownloadUrl;
using download_test::Pattern;
using download_test::PercentRecorder;

class DownloadToFileTest : public testing::Test {
 protected:
  void SetUp() override {
    standins::Reset();
    dir_ = scratch::Dir("net-download");
    path_ = dir_ + "\\package.zip";
  }

  std::string dir_;
  std::string path_;
  std::vector<unsigned> sleeps_;
  ScopedSleepHookForTesting sleepHook_{[this](unsigned ms) { sleeps_.push_back(ms); }};
};

// --- Outcomes: result, error text, file, what the service received ----------

struct OutcomeCase {
  const char* name;
  std::function<void()> setup;
  std::string url;
  int result;
  std::string errorText;              // "untouched": left as the caller had it
  std::optional<std::string> file;    // nullopt: no file made
  int requestsAtRoute;                // requests the stand-in recorded for /t/route
  std::string destination = "package.zip";
};

const std::string kBody = Pattern(5000);
const std::string kDropped = Pattern(100000);
const char kPage[] = "<html><body>404 Not Found</body></html>";
const char kNoDiskSpace[] = "Not enough free disk space for the package";

standins::Route Body(const std::string& body) {
  standins::Route r;
  r.body = body;
  return r;
}

void Serve(const standins::Route& route) { standins::SetRoute("download", "/t/route", route); }

void ServeRedirectTo(const std::string& location) {
  standins::Route redirect;
  redirect.status = 302;
  redirect.location = location;
  Serve(redirect);
  standins::SetRoute("download", "/t/target", Body(kBody));
}

// /t/route answers with a redirect to /t/hop1, and so on: hops redirects in a
// row, then the body at /t/hop<hops>.
void ServeRedirectChain(int hops) {
  for (int i = 0; i < hops; ++i) {
    standins::Route redirect;
    redirect.status = 302;
    redirect.location = DownloadUrl("/t/hop" + std::to_string(i + 1));
    standins::SetRoute("download", i == 0 ? "/t/route" : "/t/hop" + std::to_string(i), redirect);
  }
  standins::SetRoute("download", "/t/hop" + std::to_string(hops), Body(kBody));
}

std::vector<OutcomeCase> OutcomeCases() {
  const std::string route = DownloadUrl("/t/route");
  const std::string plainHttp = std::string("http://") + build_settings::kDownloadHost + "/t/route";
  const char* kBadPeer = "SSL peer certificate or SSH remote key was not OK";
  std::vector<OutcomeCase> cases = {
      {"Success", [] { Serve(Body(kBody)); }, route, 0, "untouched", kBody, 1},
      {"EmptyBodyMakesNoFile", [] { Serve(Body("")); }, route, 0, "untouched", std::nullopt, 1},
      {"ErrorPageIsDownloaded",
       [] {
         standins::Route missing = Body(kPage);
         missing.status = 404;
         Serve(missing);
       },
       route, 0, "untouched", std::string(kPage), 1},
      {"DroppedConnectionKeepsWhatArrived",
       [] {
         standins::Route cut = Body(kDropped);
         cut.dropAfter = 30000;
         Serve(cut);
       },
       route, -1, "Transferred a partial file", kDropped.substr(0, 30000), 1},
      {"ServiceDown", [] { standins::Down("download"); }, route, -1, "Couldn't connect to server", std::nullopt, 0},
      {"EmptyUrl", [] { Serve(Body(kBody)); }, "", -1, "URL using bad/illegal format or missing URL", std::nullopt,
       0},
      {"PlainHttpRefused", [] { Serve(Body(kBody)); }, plainHttp, -1, "Unsupported protocol", std::nullopt, 0},
      {"RedirectToHttpsFollowed", [] { ServeRedirectTo(DownloadUrl("/t/target")); }, route, 0, "untouched", kBody, 1},
      // A handful of redirects is followed, one more is refused before the
      // body is fetched.
      {"FiveRedirectsFollowed", [] { ServeRedirectChain(5); }, route, 0, "untouched", kBody, 1},
      {"SixRedirectsRefused", [] { ServeRedirectChain(6); }, route, -1, "Number of redirects hit maximum amount",
       std::nullopt, 1},
      {"RedirectToHttpRefused",
       [] { ServeRedirectTo(std::string("http://") + build_settings::kDownloadHost + "/t/target"); }, route, -1,
       "Unsupported protocol", std::nullopt, 1},
      {"UnknownCaRefused",
       [] {
         Serve(Body(kBody));
         standins::SetCert("download", "other_ca");
       },
       route, -1, kBadPeer, std::nullopt, 0},
      {"OtherHostRefused",
       [] {
         Serve(Body(kBody));
         standins::SetCert("download", "other_host");
       },
       route, -1, kBadPeer, std::nullopt, 0},
      // Only that version is offered: success proves the handshake of each.
      {"Tls12Only",
       [] {
         Serve(Body(kBody));
         standins::SetTls("download", "1.2", "1.2");
       },
       route, 0, "untouched", kBody, 1},
      {"Tls13Only",
       [] {
         Serve(Body(kBody));
         standins::SetTls("download", "1.3", "1.3");
       },
       route, 0, "untouched", kBody, 1},
  };
  OutcomeCase missingFolder{
      "MissingFolder", [] { Serve(Body(kBody)); }, route, -1, "Failed writing received data to disk/application",
      std::nullopt, 1};
  missingFolder.destination = "missing\\package.zip";
  cases.push_back(missingFolder);
  return cases;
}

TEST_F(DownloadToFileTest, Outcomes) {
  for (const OutcomeCase& c : OutcomeCases()) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    scratch::RemoveTree(path_);
    sleeps_.clear();
    c.setup();
    std::string destination = dir_ + "\\" + c.destination;
    std::string errorText = "untouched";

    EXPECT_EQ(DownloadToFile(c.url, destination, errorText), c.result);

    EXPECT_EQ(errorText, c.errorText);
    EXPECT_EQ(scratch::Exists(destination), c.file.has_value());
    if (c.file) {
      EXPECT_TRUE(scratch::ReadFile(destination) == *c.file) << "file content differs";
    }
    EXPECT_EQ(standins::RequestCount("download", "/t/route"), c.requestsAtRoute);
    EXPECT_EQ(sleeps_, std::vector<unsigned>{1000});
  }
}

// A reply that stops coming, before its first byte or in the middle, fails
// as a timeout once nothing arrived for the stall limit (shortened here):
// the job then takes its retry path.
TEST_F(DownloadToFileTest, TransferThatStallsFails) {
  ScopedStallSecondsForTesting shortLimit(2);
  struct Case {
    const char* name;
    double delaySeconds;
    long long stallAfter;
    size_t arrived;  // bytes in the file afterwards
  };
  const Case cases[] = {{"NoReplyAtAll", 100, -1, 0}, {"StopsInTheMiddle", 0, 30000, 30000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    scratch::RemoveTree(path_);
    standins::Route stalled = Body(kDropped);
    stalled.delaySeconds = c.delaySeconds;
    stalled.stallAfter = c.stallAfter;
    Serve(stalled);
    std::string errorText = "untouched";

    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(DownloadToFile(DownloadUrl("/t/route"), path_, errorText), -1);
    const ULONGLONG elapsed = GetTickCount64() - started;

    EXPECT_EQ(errorText, "Timeout was reached");
    // Bounds on what counts as hung, not a performance figure (the 1 s pause
    // at the end is recorded, not slept).
    EXPECT_GE(elapsed, 1500u);
    EXPECT_LT(elapsed, 30000u);
    EXPECT_EQ(scratch::ReadFile(path_).size(), c.arrived);
  }
}

// A package larger than the free space of its drive fails at once with a
// text that says so, and leaves nothing on the drive; so does a reply without
// announced length that fills the drive.
TEST_F(DownloadToFileTest, PackageLargerThanTheFreeSpaceFailsAtOnce) {
  host::SmallDrive drive('q', 2);
  MARROWTIDE_REQUIRE_SMALL_DRIVE(drive);
  const std::string destination = drive.root() + "package.zip";
  ULARGE_INTEGER freeBytes = {};
  ASSERT_TRUE(GetDiskFreeSpaceExA(drive.root().c_str(), &freeBytes, nullptr, nullptr));
  ASSERT_LT(freeBytes.QuadPart, 3u << 20);
  const std::string body = Pattern(3 << 20);
  struct Case {
    const char* name;
    bool noLength;
    int requests;
  };
  for (const Case& c : {Case{"AnnouncedLength", false, 1}, Case{"NoLength", true, 1}}) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    standins::Route big = Body(body);
    big.noLength = c.noLength;
    Serve(big);
    std::string errorText = "untouched";

    EXPECT_EQ(DownloadToFile(DownloadUrl("/t/route"), destination, errorText), -1);

    EXPECT_EQ(errorText, kNoDiskSpace);
    EXPECT_EQ(scratch::ReadFile(destination), "") << "the part that fitted is not kept";
    EXPECT_EQ(standins::RequestCount("download", "/t/route"), c.requests);
    ULARGE_INTEGER after = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA(drive.root().c_str(), &after, nullptr, nullptr));
    EXPECT_EQ(after.QuadPart, freeBytes.QuadPart) << "the drive is left as it was";
    DeleteFileA(destination.c_str());
  }
}

TEST_F(DownloadToFileTest, FailureLineOnStandardError) {
  standins::Down("download");
  std::string errorText;

  testing::internal::CaptureStderr();
  int result = DownloadToFile(DownloadUrl("/t/route"), path_, errorText);
  std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(result, -1);
  EXPECT_EQ(printed, "curl_easy_perform() failed: Couldn't connect to server\n");
}

// --- Progress ---------------------------------------------------------------

// The percents of the download reach the caller's sink, rising to 100; the
// install job maps them onto its share of the bar (engine/install_progress_test.cc).
TEST_F(DownloadToFileTest, ProgressWithAnnouncedLengthReachesTheCallersSink) {
  const std::string body = Pattern(600000);
  standins::Route r = Body(body);
  r.bytesPerSecond = 2000000;  // a few pieces, so that libcurl reports more than once
  standins::SetRoute("download", "/t/route", r);
  std::string errorText;
  PercentRecorder progress;

  ASSERT_EQ(DownloadToFile(DownloadUrl("/t/route"), path_, errorText, progress.sink()), 0);

  EXPECT_TRUE(scratch::ReadFile(path_) == body);
  const std::vector<int>& percents = progress.percents;
  ASSERT_FALSE(percents.empty());
  for (size_t i = 0; i < percents.size(); ++i) {
    EXPECT_GE(percents[i], 0) << "report " << i;
    EXPECT_LE(percents[i], 100) << "report " << i;
    if (i > 0) {
      EXPECT_GE(percents[i], percents[i - 1]) << "report " << i;
    }
  }
  EXPECT_LT(percents.front(), 100) << "the trickled body arrives in several pieces";
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(DownloadToFileTest, NoProgressWithoutAnnouncedLength) {
  const std::string body = Pattern(600000);
  standins::Route r = Body(body);
  r.noLength = true;
  standins::SetRoute("download", "/t/route", r);
  std::string errorText;
  PercentRecorder progress;

  ASSERT_EQ(DownloadToFile(DownloadUrl("/t/route"), path_, errorText, progress.sink()), 0);

  EXPECT_TRUE(scratch::ReadFile(path_) == body);
  EXPECT_EQ(progress.percents, std::vector<int>{});
}

// A download whose caller gives no sink reports nowhere, and still works.
TEST_F(DownloadToFileTest, WithoutASinkProgressGoesNowhere) {
  const std::string body = Pattern(600000);
  standins::Route r = Body(body);
  r.bytesPerSecond = 2000000;
  standins::SetRoute("download", "/t/route", r);
  std::string errorText = "untouched";

  ASSERT_EQ(DownloadToFile(DownloadUrl("/t/route"), path_, errorText), 0);

  EXPECT_TRUE(scratch::ReadFile(path_) == body);
  EXPECT_EQ(errorText, "untouched");
}

TEST(OnDownloadProgressTest, ReportsTruncatedPercentOnlyWhenBothCountsArePositive) {
  struct Case {
    double total;
    double now;
    std::vector<int> percents;  // what reaches the sink
  };
  const Case cases[] = {
      {0, 0, {}},       {0, 500, {}},  // no length announced
      {500, 0, {}},     {1000, 1, {0}},  // 0 % of the download
      {3, 1, {33}},
      {3, 2, {66}},     // truncated, not rounded up to 67
      {200, 200, {100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.now) + " of " + std::to_string(c.total));
    PercentRecorder progress;
    ProgressSink sink = progress.sink();
    EXPECT_EQ(OnDownloadProgress(&sink, c.total, c.now, 0, 0), 0);
    EXPECT_EQ(progress.percents, c.percents);
  }
}

}  // namespace
