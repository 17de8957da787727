// The decisions of a resumed download, without a network: which headers
// count, which validator, which reply continues the part that arrived, how
// often and after which pauses, and the percent on the whole body.
#include "net/download_resume.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/testing/download_helpers.h"

namespace {

ReplyHeaders Headers(const std::vector<std::string>& lines) {
  ReplyHeaders reply;
  for (const std::string& line : lines) reply.Take(line);
  return reply;
}

// libcurl hands every reply of a transfer to the header function: a proxy's
// CONNECT answer and redirects come before the final reply, whose headers
// alone count.
TEST(ReplyHeadersTest, OnlyTheFinalReplyCounts) {
  const ReplyHeaders reply = Headers({
      "HTTP/1.1 200 Connection established\r\n", "\r\n",
      "HTTP/1.1 302 Found\r\n", "ETag: \"redirect\"\r\n", "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n",
      "Content-Length: 10\r\n", "\r\n",
      "HTTP/1.1 206 Partial Content\r\n", "etag:  \"v1\" \r\n", "CONTENT-RANGE: bytes 4-9/10\r\n",
      "Content-Length: 6\r\n", "\r\n",
  });
  EXPECT_EQ(reply.status, 206);
  EXPECT_EQ(reply.etag, "\"v1\"");
  EXPECT_EQ(reply.lastModified, "") << "the redirect's validator is not the body's";
  EXPECT_EQ(reply.contentRange, "bytes 4-9/10");
  EXPECT_EQ(reply.contentLength, 6);

  const ReplyHeaders partial =
      Headers({"HTTP/2 200\r\n", "Content-Length: 12x\r\n", "Last-Modified: Tue\r\n", "no colon\r\n"});
  EXPECT_EQ(partial.status, 200);
  EXPECT_EQ(partial.contentLength, -1) << "a length that is no number is no length";
  EXPECT_EQ(partial.lastModified, "Tue");
}

TEST(ResumeValidatorTest, StrongETagElseLastModified) {
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  struct Case {
    const char* name;
    std::string etag;
    std::string lastModified;
    std::string validator;
  };
  const Case cases[] = {
      {"StrongETag", "\"v1\"", "", "\"v1\""},
      {"StrongETagBeforeDate", "\"v1\"", date, "\"v1\""},
      {"DateOnly", "", date, date},
      {"WeakETagGivesWayToDate", "W/\"v1\"", date, date},
      {"WeakETagOnly", "W/\"v1\"", "", ""},
      {"UnquotedETagIsNoETag", "v1", date, date},
      {"Nothing", "", "", ""},
  };
  for (const Case& c : cases) {
    ReplyHeaders reply;
    reply.status = 200;
    reply.etag = c.etag;
    reply.lastModified = c.lastModified;
    EXPECT_EQ(ResumeValidator(reply), c.validator) << c.name;
  }
}

TEST(ParseContentRangeTest, ReadsOnlyAWholeByteRange) {
  struct Case {
    const char* value;
    std::optional<ContentRange> range;
  };
  const Case cases[] = {
      {"bytes 0-9/10", ContentRange{0, 9, 10}},
      {"bytes 4-9/10", ContentRange{4, 9, 10}},
      {" BYTES 4-9/10 ", ContentRange{4, 9, 10}},
      {"bytes 4-9/*", ContentRange{4, 9, -1}},
      {"bytes 4000000000-4000000009/4000000010", ContentRange{4000000000, 4000000009, 4000000010}},
      {"bytes */10", std::nullopt},       // the form of a 416
      {"items 0-9/10", std::nullopt},
      {"bytes 9-4/10", std::nullopt},     // last before first
      {"bytes 0-10/10", std::nullopt},    // past the end
      {"bytes -5/10", std::nullopt},
      {"bytes 0-9", std::nullopt},
      {"bytes 0-9/10x", std::nullopt},
      {"bytes +0-9/10", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::optional<ContentRange> range = ParseContentRange(c.value);
    ASSERT_EQ(range.has_value(), c.range.has_value());
    if (range) {
      EXPECT_EQ(range->first, c.range->first);
      EXPECT_EQ(range->last, c.range->last);
      EXPECT_EQ(range->total, c.range->total);
    }
  }
}

ReplyHeaders Reply(long status, const std::string& contentRange = "", int64_t length = -1,
                   const std::string& etag = "") {
  ReplyHeaders reply;
  reply.status = status;
  reply.contentRange = contentRange;
  reply.contentLength = length;
  reply.etag = etag;
  return reply;
}

TEST(JudgeReplyTest, OnlyTheRestOfTheSameBodyIsAppended) {
  const ResumePoint whole;                                // a request for the whole body
  const ResumePoint rest{4, 10, "\"v1\"", ""};            // 4 of 10 bytes arrived
  const ResumePoint restByDate{4, 10, "Wed, 21 Oct 2015 07:28:00 GMT", ""};
  const ResumePoint restOfUnknown{4, -1, "\"v1\"", ""};   // the first reply announced no length
  struct Case {
    const char* name;
    ReplyHeaders reply;
    ResumePoint from;
    ReplyUse use;
  };
  const Case cases[] = {
      // A first request takes whatever comes, as any download does.
      {"WholeOk", Reply(200), whole, ReplyUse::Write},
      {"WholeErrorPage", Reply(404), whole, ReplyUse::Write},
      {"WholeUnaskedPart", Reply(206, "bytes 0-9/10"), whole, ReplyUse::Write},
      {"Rest", Reply(206, "bytes 4-9/10", 6, "\"v1\""), rest, ReplyUse::Append},
      {"RestWithoutLength", Reply(206, "bytes 4-9/10", -1, "\"v1\""), rest, ReplyUse::Append},
      {"RestByDateWithAnyETag", Reply(206, "bytes 4-9/10", 6, "\"v7\""), restByDate, ReplyUse::Append},
      {"RestByDateWithoutETag", Reply(206, "bytes 4-9/10", 6), restByDate, ReplyUse::Append},
      {"RestOfUnknownLength", Reply(206, "bytes 4-9/10", 6, "\"v1\""), restOfUnknown, ReplyUse::Append},
      {"RestOfUnknownLengthUnknownTotal", Reply(206, "bytes 4-9/*", 6, "\"v1\""), restOfUnknown, ReplyUse::Append},
      {"RestOfKnownLengthUnknownTotal", Reply(206, "bytes 4-9/*", 6, "\"v1\""), rest, ReplyUse::Append},
      // The server sends the whole body again: the range ignored, or the
      // body changed since.
      {"WholeAgain", Reply(200, "", 10, "\"v1\""), rest, ReplyUse::Write},
      {"ChangedBody", Reply(200, "", 12, "\"v2\""), rest, ReplyUse::Write},
      // Anything else would corrupt or replace the part that arrived.
      {"PartOfAnotherVersion", Reply(206, "bytes 4-9/10", 6, "\"v2\""), rest, ReplyUse::Refuse},
      // The ETag asked for in If-Range, and none in the reply: nothing says
      // the part belongs to the body that arrived.
      {"PartWithoutTheETagAskedFor", Reply(206, "bytes 4-9/10", 6), rest, ReplyUse::Refuse},
      {"PartWithAWeakFormOfTheETag", Reply(206, "bytes 4-9/10", 6, "W/\"v1\""), rest, ReplyUse::Refuse},
      // Ends at the largest number there is, of a total of "*": refused
      // without LAST + 1 overflowing on the way.
      {"PartToTheLargestEndOfUnknownTotal", Reply(206, "bytes 4-9223372036854775807/*", -1, "\"v1\""), rest,
       ReplyUse::Refuse},
      {"PartToTheLargestEndWithItsLength",
       Reply(206, "bytes 4-9223372036854775807/*", 9223372036854775804LL, "\"v1\""), rest, ReplyUse::Refuse},
      {"PartFromTheStart", Reply(206, "bytes 0-9/10"), rest, ReplyUse::Refuse},
      {"PartFromElsewhere", Reply(206, "bytes 5-9/10"), rest, ReplyUse::Refuse},
      {"PartShortOfTheEnd", Reply(206, "bytes 4-8/10"), rest, ReplyUse::Refuse},
      {"PartShortOfAnUnknownEnd", Reply(206, "bytes 4-8/10"), restOfUnknown, ReplyUse::Refuse},
      {"PartOfAnotherLength", Reply(206, "bytes 4-10/11"), rest, ReplyUse::Refuse},
      {"PartWithAnotherContentLength", Reply(206, "bytes 4-9/10", 5), rest, ReplyUse::Refuse},
      {"PartWithoutContentRange", Reply(206, "", 6), rest, ReplyUse::Refuse},
      {"PartWithBadContentRange", Reply(206, "bytes 4-/10", 6), rest, ReplyUse::Refuse},
      {"NotSatisfiable", Reply(416, "bytes */10"), rest, ReplyUse::Refuse},
      {"Busy", Reply(503), rest, ReplyUse::Refuse},
      {"Gone", Reply(404), rest, ReplyUse::Refuse},
      {"NotModified", Reply(304), rest, ReplyUse::Refuse},
      {"NoReplyYet", ReplyHeaders(), rest, ReplyUse::Refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeReply(c.reply, c.from), c.use) << c.name;
  }
}

TEST(RefusedReplyTextTest, NamesTheStatusAndAMisplacedPart) {
  EXPECT_EQ(RefusedReplyText(Reply(416, "bytes */10")), "Resuming the download failed (HTTP 416)");
  EXPECT_EQ(RefusedReplyText(Reply(503)), "Resuming the download failed (HTTP 503)");
  EXPECT_EQ(RefusedReplyText(Reply(206, "bytes 0-9/10")), "Resuming the download failed (HTTP 206, bytes 0-9/10)");
  EXPECT_EQ(RefusedReplyText(Reply(206)), "Resuming the download failed (HTTP 206, no Content-Range)");
}

// A few tries, each pause twice the one before, none longer than a few
// seconds.
TEST(ResumePauseTest, FewTriesWithGrowingPauses) {
  EXPECT_EQ(kResumeAttempts, 3);
  std::vector<unsigned> pauses;
  for (int i = 0; i < kResumeAttempts; ++i) pauses.push_back(ResumePauseMs(i));
  EXPECT_EQ(pauses, (std::vector<unsigned>{1000, 2000, 4000}));
}

TEST(IsBrokenTransferTest, OnlyALineThatBrokeIsTriedAgain) {
  const CURLcode broken[] = {CURLE_PARTIAL_FILE,      CURLE_RECV_ERROR,         CURLE_SEND_ERROR,
                             CURLE_GOT_NOTHING,       CURLE_OPERATION_TIMEDOUT, CURLE_COULDNT_CONNECT,
                             CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY, CURLE_SSL_CONNECT_ERROR};
  for (CURLcode code : broken) EXPECT_TRUE(IsBrokenTransfer(code)) << curl_easy_strerror(code);
  const CURLcode notBroken[] = {CURLE_OK,
                                CURLE_WRITE_ERROR,  // the disk, not the line
                                CURLE_PEER_FAILED_VERIFICATION,
                                CURLE_TOO_MANY_REDIRECTS,
                                CURLE_UNSUPPORTED_PROTOCOL,
                                CURLE_URL_MALFORMAT,
                                CURLE_HTTP_RETURNED_ERROR,
                                CURLE_OUT_OF_MEMORY,
                                CURLE_ABORTED_BY_CALLBACK};
  for (CURLcode code : notBroken) EXPECT_FALSE(IsBrokenTransfer(code)) << curl_easy_strerror(code);
}

// The percent counts the whole body: a reply that continues the part adds
// what arrived before to both counts. A body that starts over holds the bar
// until it passes the highest percent; a refused reply shows nothing.
TEST(DownloadPercentTest, CountsTheWholeBodyAndNeverGoesBack) {
  const ResumePoint whole;
  const ResumePoint rest{400, 1000, "\"v1\"", ""};
  const ReplyHeaders first = Reply(200, "", 1000, "\"v1\"");
  const ReplyHeaders part = Reply(206, "bytes 400-999/1000", 600, "\"v1\"");
  const ReplyHeaders again = Reply(200, "", 1000, "\"v1\"");
  const ReplyHeaders busy = Reply(503, "", 600);
  struct Step {
    const char* name;
    const ReplyHeaders& reply;
    const ResumePoint& from;
    double total;
    double now;
    std::vector<int> reported;
  };
  const ReplyHeaders none;
  const Step steps[] = {
      {"NoLengthYet", first, whole, 0, 0, {}},
      {"NothingArrived", first, whole, 1000, 0, {}},
      {"BrokeAt40", first, whole, 1000, 400, {40}},
      {"RestBeforeItsReply", none, rest, 0, 0, {}},
      {"RestOfUnknownLength", part, rest, 0, 100, {}},  // offset over offset is no 100 %
      {"RestBegins", part, rest, 600, 0, {40}},        // 400 of 1000, repeated as libcurl repeats
      {"RestHalfway", part, rest, 600, 300, {70}},     // 700 of 1000, not 50 (300 of 600)
      {"Refused", busy, rest, 600, 600, {}},
      {"WholeAgainHeldBack", again, rest, 1000, 100, {}},  // 10 % is below 70 %
      {"WholeAgainStillBelow", again, rest, 1000, 699, {}},
      {"WholeAgainCaughtUp", again, rest, 1000, 700, {70}},
      {"WholeAgainDone", again, rest, 1000, 1000, {100}},
  };
  download_test::PercentRecorder recorder;
  DownloadPercent percent(recorder.sink());
  for (const Step& s : steps) {
    recorder.percents.clear();
    percent.Report(s.reply, s.from, s.total, s.now);
    EXPECT_EQ(recorder.percents, s.reported) << s.name;
  }
}

}  // namespace
