// Downloads whose connection breaks, against the download stand-in: what is
// asked for again (Range, If-Range), what the file holds afterwards, the
// pauses between the tries, and the progress the caller sees.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "net/download_resume.h"
#include "net/http_transfer.h"
#include "net/testing/download_helpers.h"
#include "system/clock.h"
#include "tests/support/scratch.h"
#include "tests/support/small_drive.h"
#include "tests/support/standins_client.h"

namespace {

using download_test::DownloadUrl;
using download_test::FirstFall;
using download_test::Pattern;
using download_test::PercentRecorder;

constexpr char kPath[] = "/t/resumed";
constexpr char kETag[] = "\"v1\"";
constexpr char kDate[] = "Wed, 21 Oct 2015 07:28:00 GMT";
constexpr char kCut[] = "Transferred a partial file";
const std::string kBody = Pattern(600000);

// The body, with validators and the ranges the stand-in honours; cut after
// cutAfter bytes of each reply's part when cutAfter >= 0.
standins::Route Served(const std::string& body, const std::string& etag, const std::string& lastModified,
                       const std::string& ranges, long long cutAfter) {
  standins::Route route;
  route.body = body;
  route.etag = etag;
  route.lastModified = lastModified;
  route.ranges = ranges;
  route.dropAfter = cutAfter;
  route.bytesPerSecond = 4000000;  // several pieces, so that progress comes more than once
  return route;
}

// Cut after cutAfter bytes the first time; whole the next.
void ServeCutOnce(const std::string& etag, const std::string& lastModified, const std::string& ranges,
                  long long cutAfter) {
  standins::SetRoute("download", kPath, Served(kBody, etag, lastModified, ranges, cutAfter));
  standins::ThenRoute("download", kPath, Served(kBody, etag, lastModified, ranges, -1));
}

std::string Header(int index, const std::string& name) {
  return standins::RequestHeader("download", kPath, index, name);
}

class ResumedDownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    standins::Reset();
    dir_ = scratch::Dir("net-resume");
    path_ = dir_ + "\\package.zip";
  }

  int Download() {
    scratch::RemoveTree(path_);
    sleeps_.clear();
    progress_.percents.clear();
    errorText_ = "untouched";
    return DownloadToFile(DownloadUrl(kPath), path_, errorText_, progress_.sink());
  }

  // The percents rose and never fell.
  void ExpectProgressNeverFell() {
    EXPECT_FALSE(progress_.percents.empty());
    EXPECT_EQ(FirstFall(progress_.percents), -1) << "the bar went back";
  }

  std::string dir_;
  std::string path_;
  std::string errorText_;
  PercentRecorder progress_;
  std::vector<unsigned> sleeps_;
  ScopedSleepHookForTesting sleepHook_{[this](unsigned ms) { sleeps_.push_back(ms); }};
};

// One request for the rest, where the first broke, with the validator of
// the first reply; the file is the body, byte for byte.
TEST_F(ResumedDownloadTest, AsksForTheRestWhereTheTransferBroke) {
  struct Case {
    const char* name;
    long long cutAfter;
    std::string etag;
    std::string lastModified;
    std::string ifRange;  // what the request for the rest carries
  };
  const Case cases[] = {
      {"At40Percent", 240000, kETag, kDate, kETag},
      {"At99Percent", 594000, kETag, "", kETag},
      {"ByLastModified", 240000, "", kDate, kDate},
      {"WeakETagGivesWayToLastModified", 240000, "W/\"v1\"", kDate, kDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    ServeCutOnce(c.etag, c.lastModified, "honour", c.cutAfter);

    EXPECT_EQ(Download(), 0);

    EXPECT_EQ(errorText_, "untouched");
    EXPECT_TRUE(scratch::ReadFile(path_) == kBody) << "the file differs from the body";
    ASSERT_EQ(standins::RequestCount("download", kPath), 2);
    EXPECT_EQ(Header(0, "Range"), "");
    EXPECT_EQ(Header(0, "If-Range"), "");
    EXPECT_EQ(standins::RequestAnswer("download", kPath, 0), 200);
    EXPECT_EQ(Header(1, "Range"), "bytes=" + std::to_string(c.cutAfter) + "-");
    EXPECT_EQ(Header(1, "If-Range"), c.ifRange);
    EXPECT_EQ(standins::RequestAnswer("download", kPath, 1), 206);
    // The first resume's pause, then the download's own.
    EXPECT_EQ(sleeps_, (std::vector<unsigned>{1000, 1000}));
    ExpectProgressNeverFell();
    EXPECT_EQ(progress_.percents.back(), 100);
  }
}

// The server sends the whole body again: because it changed (If-Range does
// not match) or because it ignores ranges. The file starts over and is that
// body; the bar holds where it was.
TEST_F(ResumedDownloadTest, WholeBodySentAgainStartsTheFileOver) {
  // The first part is cut beyond what the download buffers, so that part
  // of it is on the disk; the changed body is shorter than that: nothing of
  // the first part may stay.
  const long long cut = 480000;
  const std::string changed = Pattern(50000, 99);
  struct Case {
    const char* name;
    standins::Route then;
    std::string ranges;
    std::string expected;
  };
  const Case cases[] = {
      {"ChangedETag", Served(changed, "\"v2\"", "", "honour", -1), "honour", changed},
      {"RangesIgnored", Served(kBody, kETag, "", "", -1), "", kBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    standins::SetRoute("download", kPath, Served(kBody, kETag, "", c.ranges, cut));
    standins::ThenRoute("download", kPath, c.then);

    EXPECT_EQ(Download(), 0);

    EXPECT_EQ(errorText_, "untouched");
    EXPECT_TRUE(scratch::ReadFile(path_) == c.expected)
        << "the file is not the body sent again: " << scratch::ReadFile(path_).size() << " bytes";
    ASSERT_EQ(standins::RequestCount("download", kPath), 2);
    EXPECT_EQ(Header(1, "Range"), "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(Header(1, "If-Range"), kETag);
    EXPECT_EQ(standins::RequestAnswer("download", kPath, 1), 200);
    EXPECT_EQ(sleeps_, (std::vector<unsigned>{1000, 1000}));
    ExpectProgressNeverFell();
    EXPECT_EQ(progress_.percents.back(), 100);
  }
}

// A part that cannot be continued safely is not: the download fails as a
// cut transfer did before, keeping what arrived, after one request.
TEST_F(ResumedDownloadTest, NoRequestForTheRestWithoutAValidatorOfAWholeBody) {
  struct Case {
    const char* name;
    std::string etag;
    std::string lastModified;
    int status;
  };
  const Case cases[] = {
      {"NoValidator", "", "", 200},
      {"WeakETagOnly", "W/\"v1\"", "", 200},
      {"ErrorPage", kETag, kDate, 404},  // an error page is no part of the package
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    standins::Route first = Served(kBody, c.etag, c.lastModified, "honour", 30000);
    first.status = c.status;
    standins::SetRoute("download", kPath, first);
    standins::ThenRoute("download", kPath, Served(kBody, c.etag, c.lastModified, "honour", -1));

    EXPECT_EQ(Download(), -1);

    EXPECT_EQ(errorText_, kCut);
    EXPECT_TRUE(scratch::ReadFile(path_) == kBody.substr(0, 30000)) << "the part that arrived is not kept";
    EXPECT_EQ(standins::RequestCount("download", kPath), 1);
    EXPECT_EQ(sleeps_, std::vector<unsigned>{1000});
  }
}

// A line that keeps breaking: three requests for the rest, after pauses of
// 1, 2 and 4 s, then the download fails with the last break, keeping all
// that arrived.
TEST_F(ResumedDownloadTest, ResumesThreeTimesWithGrowingPausesThenFails) {
  standins::SetRoute("download", kPath, Served(kBody, kETag, "", "honour", 100000));

  EXPECT_EQ(Download(), -1);

  EXPECT_EQ(errorText_, kCut);
  EXPECT_TRUE(scratch::ReadFile(path_) == kBody.substr(0, 400000)) << "the parts are not joined in order";
  ASSERT_EQ(standins::RequestCount("download", kPath), 4);
  const char* ranges[] = {"", "bytes=100000-", "bytes=200000-", "bytes=300000-"};
  const int answers[] = {200, 206, 206, 206};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    EXPECT_EQ(Header(i, "Range"), ranges[i]);
    EXPECT_EQ(Header(i, "If-Range"), i == 0 ? "" : kETag);
    EXPECT_EQ(standins::RequestAnswer("download", kPath, i), answers[i]);
  }
  EXPECT_EQ(sleeps_, (std::vector<unsigned>{1000, 2000, 4000, 1000}));
  ExpectProgressNeverFell();
  EXPECT_EQ(progress_.percents.back(), 66);  // 400000 of 600000
}

// A try that cannot reach the server brings nothing: the next one asks for
// the same rest.
TEST_F(ResumedDownloadTest, TryThatCannotConnectIsFollowedByOneFromTheSamePoint) {
  ServeCutOnce(kETag, "", "honour", 240000);
  // The service goes down during the first pause and comes back during the
  // second.
  ScopedSleepHookForTesting lineDown([this](unsigned ms) {
    sleeps_.push_back(ms);
    if (sleeps_.size() == 1) standins::Down("download");
    if (sleeps_.size() == 2) standins::Up("download");
  });

  EXPECT_EQ(Download(), 0);

  EXPECT_EQ(errorText_, "untouched");
  EXPECT_TRUE(scratch::ReadFile(path_) == kBody) << "the file differs from the body";
  ASSERT_EQ(standins::RequestCount("download", kPath), 2);  // the refused connection reached nobody
  EXPECT_EQ(Header(1, "Range"), "bytes=240000-");
  EXPECT_EQ(standins::RequestAnswer("download", kPath, 1), 206);
  EXPECT_EQ(sleeps_, (std::vector<unsigned>{1000, 2000, 1000}));
  ExpectProgressNeverFell();
}

// A reply to the request for the rest that neither continues the part nor
// brings the whole body fails the download with its own text; the part that
// arrived stays as it was, never overwritten or joined to something else.
TEST_F(ResumedDownloadTest, ReplyThatDoesNotContinueThePartFailsAndKeepsIt) {
  standins::Route busy;
  busy.status = 503;
  busy.body = "busy";
  struct Case {
    const char* name;
    standins::Route then;
    std::string errorText;
  };
  const Case cases[] = {
      {"PartFromTheStart", Served(kBody, kETag, "", "wrong_start", -1),
       "Resuming the download failed (HTTP 206, bytes 0-599999/600000)"},
      {"ServiceBusy", busy, "Resuming the download failed (HTTP 503)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    standins::SetRoute("download", kPath, Served(kBody, kETag, "", "honour", 240000));
    standins::ThenRoute("download", kPath, c.then);

    EXPECT_EQ(Download(), -1);

    EXPECT_EQ(errorText_, c.errorText);
    EXPECT_TRUE(scratch::ReadFile(path_) == kBody.substr(0, 240000)) << "the part that arrived was changed";
    EXPECT_EQ(standins::RequestCount("download", kPath), 2);
    EXPECT_EQ(sleeps_, (std::vector<unsigned>{1000, 1000}));
    ExpectProgressNeverFell();
  }
}

// The package was reached through a redirect: the rest is asked of the
// place that sent the part, not of the first URL, which may lead elsewhere
// by now.
TEST_F(ResumedDownloadTest, RestIsAskedWhereTheRedirectsLed) {
  constexpr char kMoved[] = "/t/moved";
  standins::Route moved;
  moved.status = 302;
  moved.location = DownloadUrl(kPath);
  standins::SetRoute("download", kMoved, moved);
  ServeCutOnce(kETag, "", "honour", 240000);
  scratch::RemoveTree(path_);
  errorText_ = "untouched";

  EXPECT_EQ(DownloadToFile(DownloadUrl(kMoved), path_, errorText_, progress_.sink()), 0);

  EXPECT_EQ(errorText_, "untouched");
  EXPECT_TRUE(scratch::ReadFile(path_) == kBody) << "the file differs from the body";
  EXPECT_EQ(standins::RequestCount("download", kMoved), 1) << "the rest was asked of the first URL";
  ASSERT_EQ(standins::RequestCount("download", kPath), 2);
  EXPECT_EQ(Header(1, "Range"), "bytes=240000-");
  EXPECT_EQ(Header(1, "If-Range"), kETag);
  EXPECT_EQ(standins::RequestAnswer("download", kPath, 1), 206);
}

// If-Range carried the ETag of the part, and the 206 that came back names
// none: nothing shows that it continues the same body, so it is not joined
// to the part, which stays as it arrived.
TEST_F(ResumedDownloadTest, PartWithoutTheETagAskedForIsNotAppended) {
  standins::SetRoute("download", kPath, Served(kBody, kETag, "", "honour", 240000));
  standins::ThenRoute("download", kPath, Served(kBody, kETag, "", "bare", -1));

  EXPECT_EQ(Download(), -1);

  EXPECT_EQ(errorText_, "Resuming the download failed (HTTP 206, bytes 240000-599999/600000)");
  EXPECT_TRUE(scratch::ReadFile(path_) == kBody.substr(0, 240000)) << "the part that arrived was changed";
  ASSERT_EQ(standins::RequestCount("download", kPath), 2);
  EXPECT_EQ(Header(1, "If-Range"), kETag);
  EXPECT_EQ(standins::RequestAnswer("download", kPath, 1), 206);
}

// The free space is compared with what is still to come: the rest of a body
// that fits beside its part is fetched, a rest that no longer fits (the
// drive filled up meanwhile) fails at once and drops the part.
TEST_F(ResumedDownloadTest, TheRestMustFitTheDriveNotTheWholeBodyAgain) {
  host::SmallDrive drive('r', 2);
  MARROWTIDE_REQUIRE_SMALL_DRIVE(drive);
  const std::string destination = drive.root() + "package.zip";
  const std::string filler = drive.root() + "filler.bin";
  ULARGE_INTEGER freeBytes = {};
  ASSERT_TRUE(GetDiskFreeSpaceExA(drive.root().c_str(), &freeBytes, nullptr, nullptr));
  // The body fits the drive; once its first half is on the drive, the whole
  // body no longer would, the rest does.
  const size_t size = static_cast<size_t>(freeBytes.QuadPart) - (64 << 10);
  const long long cut = static_cast<long long>(size / 2);
  const std::string body = Pattern(size, 7);
  struct Case {
    const char* name;
    bool fillTheDrive;  // during the pause, so that the rest no longer fits
    int result;
    std::string errorText;
    std::string file;
  };
  const Case cases[] = {
      {"RestFits", false, 0, "untouched", body},
      {"RestNoLongerFits", true, -1, "Not enough free disk space for the package", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    standins::SetRoute("download", kPath, Served(body, kETag, "", "honour", cut));
    standins::ThenRoute("download", kPath, Served(body, kETag, "", "honour", -1));
    std::vector<unsigned> sleeps;
    ScopedSleepHookForTesting fill([&](unsigned ms) {
      sleeps.push_back(ms);
      if (!c.fillTheDrive || sleeps.size() != 1) return;
      ULARGE_INTEGER now = {};
      ASSERT_TRUE(GetDiskFreeSpaceExA(drive.root().c_str(), &now, nullptr, nullptr));
      // Leaves room for half of the rest.
      const uint64_t rest = size - static_cast<uint64_t>(cut);
      ASSERT_GT(now.QuadPart, rest);
      ASSERT_TRUE(scratch::WriteFile(filler, std::string(static_cast<size_t>(now.QuadPart - rest / 2), 'f')));
    });
    std::string errorText = "untouched";

    EXPECT_EQ(DownloadToFile(DownloadUrl(kPath), destination, errorText), c.result);

    EXPECT_EQ(errorText, c.errorText);
    EXPECT_TRUE(scratch::ReadFile(destination) == c.file) << "the file holds " << scratch::ReadFile(destination).size()
                                                          << " bytes";
    ASSERT_EQ(standins::RequestCount("download", kPath), 2);
    EXPECT_EQ(Header(1, "Range"), "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(sleeps, (std::vector<unsigned>{1000, 1000}));
    DeleteFileA(destination.c_str());
    DeleteFileA(filler.c_str());
  }
}

}  // namespace
