#include "net/update_lookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "build_settings.h"
#include "net/service_exchange.h"
#include "tests/support/standins_client.h"

namespace {

const std::string kCode = "{\"code\":";

// --- ExtractBetween and the success rule ------------------------------------

struct ReplyCase {
  const char* name;
  std::string reply;
  std::string code;  // ExtractBetween(reply, {"code":, ",")
  bool success;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyCodeTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyCodeTest, CodeIsReadBetweenMarkers) {
  const ReplyCase& c = GetParam();
  EXPECT_EQ(ExtractBetween(c.reply, kCode, ","), c.code);
  EXPECT_EQ(IsSuccessReply(c.reply), c.success);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyCodeTest,
    testing::Values(ReplyCase{"Zero", "{\"code\":0,\"msg\":\"ok\"}", "0", true},
                    ReplyCase{"SpaceAfterColon", "{\"code\": 0,\"msg\":\"ok\"}", " 0", false},
                    ReplyCase{"Quoted", "{\"code\":\"0\",\"msg\":\"ok\"}", "\"0\"", false},
                    ReplyCase{"DoubleZero", "{\"code\":00,\"msg\":\"ok\"}", "00", false},
                    ReplyCase{"One", "{\"code\":1,\"msg\":\"busy\"}", "1", false},
                    ReplyCase{"OnlyMemberNoComma", "{\"code\":0}", "", false},
                    ReplyCase{"NotFirstMember", "{\"msg\":\"ok\",\"code\":0,\"x\":1}", "", false},
                    ReplyCase{"FirstOccurrenceWins", "{\"code\":1,{\"code\":0,", "1", false},
                    ReplyCase{"NulBeforeMarker", std::string("ok\0{\"code\":0,", 13), "", false},
                    ReplyCase{"Empty", "", "", false},
                    ReplyCase{"HtmlPage", "<html><body>404 Not Found</body></html>", "", false}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(ExtractBetweenTest, ValuesAreTakenAsTheyAre) {
  const std::string reply = "{\"code\":0,\"durl\":\"https:\\/\\/h\\/p.zip\",\"newver\": \"8.0.1\",\"e\":\"\"}";
  EXPECT_EQ(ExtractBetween(reply, "\"durl\":\"", "\""), "https:\\/\\/h\\/p.zip");  // escapes kept
  EXPECT_EQ(ExtractBetween(reply, "\"newver\":\"", "\""), "");  // a space after the colon: no marker
  EXPECT_EQ(ExtractBetween(reply, "\"e\":\"", "\""), "");
  EXPECT_EQ(ExtractBetween("\"durl\":\"no end", "\"durl\":\"", "\""), "");
  EXPECT_EQ(ExtractBetween("a[ b ]c", "[", "]"), " b ");  // nothing trimmed
}

// --- LookupUpdate against the stand-in ---------------------------------------

const char kBefore[] = "https://before/products/marrowtide.zip";
const char kVersionBefore[] = "7.2.190";

struct LookupCase {
  const char* name;
  std::function<void()> setup;
  int result;
  std::string packageUrl;
  std::string productVersion;
};

void Reply(const std::string& body) {
  standins::Route r;
  r.body = body;
  r.contentType = "application/json";
  standins::SetRoute("update", "/getversion", r);
}

// The location the replies of ReplyVersion name.
const char kOffered[] = "https://h/p.zip";

// A successful reply naming kOffered and version, as the service sends it.
void ReplyVersion(const std::string& version) {
  Reply("{\"code\":0,\"durl\":\"" + std::string(kOffered) + "\",\"newver\":\"" + version + "\"}");
}

class LookupUpdateTest : public testing::Test {
 protected:
  void SetUp() override { standins::Reset(); }
};

TEST_F(LookupUpdateTest, OutcomeFollowsTheReply) {
  const std::string served = std::string("https://") + build_settings::kDownloadHost + "/products/marrowtide.zip";
  const LookupCase cases[] = {
      {"StandardReply", [] {}, 0, served, "7.3.0"},
      {"MissingDurl", [] { Reply("{\"code\":0,\"newver\":\"8.0.1\"}"); }, 0, "", "8.0.1"},
      {"EscapedSlashesKept", [] { Reply("{\"code\":0,\"durl\":\"https:\\/\\/h\\/p.zip\",\"newver\":\"8.0.1\"}"); }, 0,
       "https:\\/\\/h\\/p.zip", "8.0.1"},
      {"DurlWithSpace", [] { Reply("{\"code\":0,\"durl\": \"https://h/p.zip\",\"newver\":\"8.0.1\"}"); }, 0, "",
       "8.0.1"},
      // The version goes into the machine's install record: one that could
      // not be recorded and read back keeps the one before, as a failed
      // lookup does; the location is still taken.
      {"LongestVersion", [] { ReplyVersion(std::string(64, '9')); }, 0, kOffered, std::string(64, '9')},
      {"LettersDotsAndDashes", [] { ReplyVersion("8.0-rc1.Build-7"); }, 0, kOffered, "8.0-rc1.Build-7"},
      {"VersionTooLong", [] { ReplyVersion(std::string(65, '9')); }, 0, kOffered, kVersionBefore},
      {"ControlCharacterInVersion", [] { ReplyVersion("8.0\x01"); }, 0, kOffered, kVersionBefore},
      {"LineBreakInVersion", [] { ReplyVersion("8.0\r\n1"); }, 0, kOffered, kVersionBefore},
      {"SpaceInVersion", [] { ReplyVersion("8.0 1"); }, 0, kOffered, kVersionBefore},
      {"NonAsciiInVersion", [] { ReplyVersion("8.\xc3\xa9"); }, 0, kOffered, kVersionBefore},
      {"PathInVersion", [] { ReplyVersion("..\\x"); }, 0, kOffered, kVersionBefore},
      {"CodeOne", [] { Reply("{\"code\":1,\"durl\":\"https://h/p.zip\",\"newver\":\"8.0.1\"}"); }, 1, kBefore,
       kVersionBefore},
      {"Garbage", [] { Reply("Service Unavailable"); }, 1, kBefore, kVersionBefore},
      {"ServiceDown", [] { standins::Down("update"); }, 1, kBefore, kVersionBefore},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    c.setup();
    std::string packageUrl = kBefore;
    std::string productVersion = kVersionBefore;

    EXPECT_EQ(LookupUpdate(packageUrl, productVersion), c.result);
    EXPECT_EQ(packageUrl, c.packageUrl);
    EXPECT_EQ(productVersion, c.productVersion);
  }
}

TEST_F(LookupUpdateTest, ReplyLaterThanTenSecondsIsAFailure) {
  standins::Route slow;
  slow.body = "{\"code\":0,\"durl\":\"https://h/p.zip\",\"newver\":\"8.0.1\"}";
  slow.delaySeconds = 12;
  standins::SetRoute("update", "/getversion", slow);
  std::string packageUrl = kBefore;
  std::string productVersion = kVersionBefore;

  EXPECT_EQ(LookupUpdate(packageUrl, productVersion), 1);
  EXPECT_EQ(packageUrl, kBefore);
  EXPECT_EQ(productVersion, kVersionBefore);
}

TEST_F(LookupUpdateTest, EveryRequestIsTheSameFormPost) {
  std::string packageUrl;
  std::string productVersion = "9.9.9";  // the request never names the installed version
  LookupUpdate(packageUrl, productVersion);
  LookupUpdate(packageUrl, productVersion);

  ASSERT_EQ(standins::RequestCount("update", "/getversion"), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(standins::RequestMethod("update", "/getversion", i), "POST");
    EXPECT_EQ(standins::RequestBody("update", "/getversion", i), "soft=marrowtide&en=en&myver=0.0.0&sysver=win");
    EXPECT_EQ(standins::RequestHeader("update", "/getversion", i, "Content-Type"),
              "application/x-www-form-urlencoded");
  }
}

}  // namespace
