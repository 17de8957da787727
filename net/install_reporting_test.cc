#include "net/install_reporting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/standins_client.h"

namespace {

class InstallReportingTest : public testing::Test {
 protected:
  void SetUp() override { standins::Reset(); }
};

struct BodyCase {
  const char* name;
  std::function<int()> report;
  const char* path;
  std::string body;
};

TEST_F(InstallReportingTest, BodiesGoOutByteForByte) {
  // Values reach the body unescaped: the spaces, brackets, parentheses, colons and non-ASCII bytes
  // of these cases appear in the expected text exactly as they were passed.
  const BodyCase cases[] = {
      {"Start", [] { return ReportInstallStart("win"); }, "/install_start", "soft=marrowtide&system=win&lang=en"},
      {"Success", [] { return ReportInstallEnd(0, "success", 37, "win"); }, "/install_end",
       "soft=marrowtide&status=0&tm=37&system=win&error=success&lang=en"},
      {"GbkTextAndNoTime",
       [] { return ReportInstallEnd(1, "Erreur de t\xa8\xa6l\xa8\xa6" "chargement [file no exist]", 0, "win"); },
       "/install_end",
       "soft=marrowtide&status=1&tm=0&system=win&error=Erreur de t\xa8\xa6l\xa8\xa6"
       "chargement [file no exist]&lang=en"},
      {"Parentheses", [] { return ReportInstallEnd(1, "unzip error 03unzip GetLastError():2 size 4096", 2, "win"); },
       "/install_end",
       "soft=marrowtide&status=1&tm=2&system=win&error=unzip error 03unzip GetLastError():2 size 4096&lang=en"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();

    EXPECT_EQ(c.report(), 0);

    // ASSERT so that request index 0 below is read only when exactly one post arrived.
    ASSERT_EQ(standins::RequestCount("report", c.path), 1);
    EXPECT_EQ(standins::RequestMethod("report", c.path, 0), "POST");
    EXPECT_EQ(standins::RequestBody("report", c.path, 0), c.body);
    EXPECT_EQ(standins::RequestHeader("report", c.path, 0, "Content-Type"), "application/x-www-form-urlencoded");
  }
}

TEST_F(InstallReportingTest, OnlyCodeZeroIsSuccess) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    int result;
  };
  // One reply body serves both paths, so both reports in a case meet the same rule.
  auto reply = [](const char* body) {
    standins::Route r;
    r.body = body;
    standins::SetRoute("report", "/install_start", r);
    standins::SetRoute("report", "/install_end", r);
  };
  // Only a reply whose code is 0 succeeds; a refusing code, a body with no code at all and an
  // unreachable service all give 1.
  const Case cases[] = {
      {"CodeZero", [&] { reply("{\"code\":0,\"msg\":\"ok\"}"); }, 0},
      {"CodeOne", [&] { reply("{\"code\":1,\"msg\":\"refused\"}"); }, 1},
      {"NoCode", [&] { reply("<html>busy</html>"); }, 1},
      {"ServiceDown", [] { standins::Down("report"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    c.setup();
    EXPECT_EQ(ReportInstallStart("win"), c.result);
    EXPECT_EQ(ReportInstallEnd(1, "unzip error 03", 5, "win"), c.result);
  }
}

TEST_F(InstallReportingTest, BodyThatWouldNotFitIsNotSent) {
  // Fixed parts: the start body is 31 characters besides the system text, the
  // end body 55 besides the error text (with status 1, tm 0, system "win");
  // each buffer holds its terminating zero too.
  struct Case {
    const char* name;
    std::function<int()> report;
    const char* path;
    size_t bodySent;  // 0: nothing sent
  };
  // 224 system characters plus 31 fixed make 255, which with the terminating zero fills all 256
  // bytes and is sent; 225 makes 256, snprintf reports truncation and nothing goes out. Likewise
  // 968 + 55 = 1023 fits 1024, while 969 does not.
  const Case cases[] = {
      {"StartFits", [] { return ReportInstallStart(std::string(224, 's')); }, "/install_start", 255},
      {"StartTooLong", [] { return ReportInstallStart(std::string(225, 's')); }, "/install_start", 0},
      {"EndFits", [] { return ReportInstallEnd(1, std::string(968, 'e'), 0, "win"); }, "/install_end", 1023},
      {"EndTooLong", [] { return ReportInstallEnd(1, std::string(969, 'e'), 0, "win"); }, "/install_end", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    bool sent = c.bodySent > 0;
    // A body that does not fit yields 1 without any request, so the count must then be 0.
    EXPECT_EQ(c.report(), sent ? 0 : 1);
    ASSERT_EQ(standins::RequestCount("report", c.path), sent ? 1 : 0);
    if (sent) {
      EXPECT_EQ(standins::RequestBody("report", c.path, 0).size(), c.bodySent);
    }
  }
}

}  // namespace
