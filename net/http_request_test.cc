#include <curl/curl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_transfer.h"
#include "net/transfer_limits.h"
#include "tests/support/scratch.h"
#include "tests/support/standins_client.h"

namespace {

// 102400 bytes, so in ExactlyFull 60000 + 42400 fill the buffer to the last byte, and in
// OneByteTooMany 102401 does not fit.
constexpr int32_t kCapacity = ResponseBuffer::kCapacity;

// --- WriteToBuffer --------------------------------------------------------

struct PiecesCase {
  const char* name;
  std::vector<size_t> pieces;
  size_t storedPieces;  // how many leading pieces end up stored
};

// gtest prints a parameter through this overload, so a failure names the case instead of dumping
// its fields.
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class WriteToBufferTest : public testing::TestWithParam<PiecesCase> {};

TEST_P(WriteToBufferTest, KeepsAContiguousPrefixAndAlwaysTakesThePiece) {
  const PiecesCase& c = GetParam();
  ResponseBuffer buffer;
  std::string sent;
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    // Each piece gets its own letter ('a', 'b', ...), so a stored piece out of order or a splice
    // shows up in Text().
    std::string piece(c.pieces[i], static_cast<char>('a' + i));  // each piece recognisable
    EXPECT_EQ(WriteToBuffer(piece.data(), 1, piece.size(), &buffer), piece.size()) << "piece " << i;
    // Only the first storedPieces pieces make up the expected prefix; in
    // NothingBehindADroppedPiece the third 40000 would fit the 42400 left, but the full flag set
    // by the second keeps it out.
    if (i < c.storedPieces) sent += piece;
  }
  // Every case has at least one piece, and the first piece always allocates, even when it is too
  // big to be stored.
  EXPECT_EQ(buffer.capacity, kCapacity);
  EXPECT_EQ(buffer.size, static_cast<int32_t>(sent.size()));
  EXPECT_EQ(buffer.Text(), sent);
}

// The generator turns each case's name into the test name suffix, so names must stay letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Pieces, WriteToBufferTest,
    testing::Values(PiecesCase{"OneSmallPiece", {5}, 1},
                    PiecesCase{"ExactlyFull", {60000, 42400}, 2},
                    // The third piece would fit behind the first, but not behind the dropped second.
                    PiecesCase{"NothingBehindADroppedPiece", {60000, 60000, 40000}, 1},
                    PiecesCase{"OneByteTooMany", {102401}, 0},
                    PiecesCase{"FullThenOneMore", {102400, 1}, 1}),
    [](const testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

// --- SendHttpRequest against the stand-ins ---------------------------------

class SendHttpRequestTest : public testing::Test {
 protected:
  void SetUp() override { standins::Reset(); }

  // body is not copied: a literal, or a text that outlives the request.
  static HttpRequest Post(const std::string& path, std::string_view body, ResponseBuffer* reply) {
    // The request has a 10 s limit unless a case changes timeoutSeconds; bodyLength is the view's
    // size, not a length found by strlen.
    HttpRequest request;
    request.method = "POST";
    request.url = standins::BaseUrl("report") + path;
    request.response = reply;
    request.body = body.data();
    request.bodyLength = static_cast<int32_t>(body.size());
    request.timeoutSeconds = 10;
    return request;
  }
};

TEST_F(SendHttpRequestTest, PostCarriesTheBodyByteForByteAsForm) {
  // Spaces, parentheses, GBK bytes and a zero byte: the length decides, nothing is escaped.
  const char kBody[] = "status=1&error=Erreur de t\xa8\xa6l\xa8\xa6" "chargement (x):\0end";
  // sizeof - 1 drops only the literal's terminator and keeps the embedded zero byte, so the byte
  // count alone marks where the body ends.
  const std::string body(kBody, sizeof kBody - 1);
  ResponseBuffer reply;
  HttpRequest request = Post("/install_end", body, &reply);
  request.headers = {"X-First: one", "", "X-Second: two"};

  ASSERT_EQ(SendHttpRequest(request), 0);

  EXPECT_EQ(reply.Text(), "{\"code\":0,\"msg\":\"ok\"}");
  EXPECT_EQ(standins::RequestMethod("report", "/install_end", 0), "POST");
  EXPECT_EQ(standins::RequestBody("report", "/install_end", 0), body);
  EXPECT_EQ(standins::RequestHeader("report", "/install_end", 0, "Content-Type"),
            "application/x-www-form-urlencoded");
  EXPECT_EQ(standins::RequestHeader("report", "/install_end", 0, "X-First"), "one");
  EXPECT_EQ(standins::RequestHeader("report", "/install_end", 0, "X-Second"), "two");
  // No user agent is set on the handle, so the request carries none.
  EXPECT_EQ(standins::RequestHeader("report", "/install_end", 0, "User-Agent"), "");
}

TEST_F(SendHttpRequestTest, OnlyPostInLowerOrUpperCaseSendsABody) {
  struct Case {
    const char* method;
    const char* sentAs;
    const char* bodyReceived;
  };
  const Case cases[] = {
      {"POST", "POST", "a=1"}, {"post", "POST", "a=1"}, {"Post", "GET", ""}, {"GET", "GET", ""}, {"", "GET", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("method \"") + c.method + "\"");
    standins::Reset();
    ResponseBuffer reply;
    HttpRequest request = Post("/install_start", "a=1", &reply);
    request.method = c.method;
    EXPECT_EQ(SendHttpRequest(request), 0);
    EXPECT_EQ(standins::RequestMethod("report", "/install_start", 0), c.sentAs);
    EXPECT_EQ(standins::RequestBody("report", "/install_start", 0), c.bodyReceived);
  }
}

TEST_F(SendHttpRequestTest, OnlyAPositiveTimeoutCutsASlowReply) {
  struct Case {
    int32_t timeoutSeconds;
    int result;
    const char* reply;
  };
  // A limit of 0 or below sets no libcurl timeout, so the reply that is 2.5 s late still arrives;
  // a 1 s limit cuts it before any byte comes.
  const Case cases[] = {
      {0, 0, "late"},   // no limit at all
      {-1, 0, "late"},  // no limit at all
      {1, CURLE_OPERATION_TIMEDOUT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("timeout " + std::to_string(c.timeoutSeconds));
    standins::Route slow;
    slow.body = "late";
    slow.delaySeconds = 2.5;
    standins::SetRoute("report", "/slow", slow);
    ResponseBuffer reply;
    HttpRequest request = Post("/slow", "", &reply);
    request.timeoutSeconds = c.timeoutSeconds;
    EXPECT_EQ(SendHttpRequest(request), c.result);
    EXPECT_EQ(reply.Text(), c.reply);
  }
}

// The 404 page is collected like any other body, and the call still returns 0.
TEST_F(SendHttpRequestTest, ErrorStatusIsNoFailureAndItsPageIsCollected) {
  standins::Route missing;
  missing.status = 404;
  missing.body = "<html><body>404 Not Found</body></html>";
  standins::SetRoute("report", "/gone", missing);
  ResponseBuffer reply;

  EXPECT_EQ(SendHttpRequest(Post("/gone", "x=1", &reply)), 0);
  EXPECT_EQ(reply.Text(), missing.body);
}

TEST_F(SendHttpRequestTest, LongReplyKeepsOnlyAPrefixOfTheBody) {
  standins::Route big;
  // Numbers and commas are appended until at least 150000 bytes, well beyond kCapacity, so only a
  // prefix can be kept.
  for (int i = 0; big.body.size() < 150000; ++i) big.body += std::to_string(i) + ",";
  standins::SetRoute("report", "/big", big);
  ResponseBuffer reply;

  EXPECT_EQ(SendHttpRequest(Post("/big", "", &reply)), 0);
  EXPECT_GT(reply.size, 0);
  EXPECT_LE(reply.size, kCapacity);
  // How much of the body is kept depends on how libcurl splits it into pieces, so the check
  // compares the prefix up to whatever size was stored.
  EXPECT_EQ(reply.Text(), big.body.substr(0, reply.size));
}

TEST_F(SendHttpRequestTest, CertificateMustMatchTheTrustAnchorsAndTheHost) {
  const std::string otherCa = scratch::FromHost(std::string(MARROWTIDE_TEST_CERTS) + "/other-ca.pem");
  struct Case {
    const char* cert;
    std::string caFile;  // empty: the bundle built in
    int result;
  };
  // A caFile replaces the built-in trust anchors instead of adding to them, so the good
  // certificate fails under other-ca.pem.
  const Case cases[] = {
      {"good", "", CURLE_OK},
      {"other_ca", "", CURLE_PEER_FAILED_VERIFICATION},
      {"other_host", "", CURLE_PEER_FAILED_VERIFICATION},
      {"other_ca", otherCa, CURLE_OK},        // the request's own anchors replace the built-in ones
      {"good", otherCa, CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " certificate, caFile '" + c.caFile + "'");
    standins::Reset();
    standins::SetCert("report", c.cert);
    ResponseBuffer reply;
    HttpRequest request = Post("/install_start", "a=1", &reply);
    request.caFile = c.caFile;
    EXPECT_EQ(SendHttpRequest(request), c.result);
    // A refused handshake sends nothing.
    EXPECT_EQ(standins::RequestCount("report", "/install_start"), c.result == CURLE_OK ? 1 : 0);
  }
}

TEST_F(SendHttpRequestTest, RequestWithoutItsPartsFailsAndSendsNothing) {
  ResponseBuffer reply;
  HttpRequest noSink = Post("/install_start", "a=1", nullptr);
  HttpRequest negativeLength = Post("/install_start", "a=1", &reply);
  negativeLength.bodyLength = -1;
  HttpRequest missingBody = Post("/install_start", "a=1", &reply);
  missingBody.body = nullptr;

  EXPECT_EQ(SendHttpRequest(noSink), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(SendHttpRequest(negativeLength), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(SendHttpRequest(missingBody), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(standins::RequestCount("report", "/install_start"), 0);
}

TEST_F(SendHttpRequestTest, FailurePrintsLibcurlsTextOnStandardOutput) {
  standins::Down("report");
  ResponseBuffer reply;

  testing::internal::CaptureStdout();
  int result = SendHttpRequest(Post("/install_start", "a=1", &reply));
  std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_EQ(result, CURLE_COULDNT_CONNECT);
  // This is the exact text SendHttpRequest prints, with no line end after it.
  EXPECT_EQ(printed, "curl_wasy_perform error = Couldn't connect to server");
  // No body arrived, so the buffer was never allocated and its size stays 0.
  EXPECT_EQ(reply.size, 0);
}

}  // namespace

namespace {

// /t/hop0 answers with a redirect to /t/hop1, and so on: hops redirects in a
// row, then the reply "arrived" at /t/hop<hops>.
void ServeRedirectChain(const std::string& service, int hops) {
  for (int i = 0; i < hops; ++i) {
    standins::Route redirect;
    redirect.status = 302;
    // Each hop redirects to the next hop at the same service's base URL, so the redirects stay on
    // https.
    redirect.location = standins::BaseUrl(service) + "/t/hop" + std::to_string(i + 1);
    standins::SetRoute(service, "/t/hop" + std::to_string(i), redirect);
  }
  standins::Route end;
  end.body = "arrived";
  standins::SetRoute(service, "/t/hop" + std::to_string(hops), end);
}

TEST_F(SendHttpRequestTest, FollowsAHandfulOfRedirectsAndNoMore) {
  struct Case {
    int hops;
    int result;
    std::string body;
  };
  // With 6 hops, /t/hop5 answers with the sixth redirect, which libcurl refuses, so nothing is
  // collected.
  const Case cases[] = {{5, CURLE_OK, "arrived"}, {6, CURLE_TOO_MANY_REDIRECTS, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hops) + " redirects");
    standins::Reset();
    ServeRedirectChain("report", c.hops);
    ResponseBuffer reply;
    HttpRequest request = Post("/t/hop0", "x=1", &reply);
    // GET keeps the form body out of the chain of redirected requests.
    request.method = "GET";
    EXPECT_EQ(SendHttpRequest(request), c.result);
    EXPECT_EQ(reply.Text(), c.body);
    // /t/hop5 is reached once in both cases, as the body with 5 hops and as the refused sixth
    // redirect with 6; /t/hop6 is never asked for.
    EXPECT_EQ(standins::RequestCount("report", "/t/hop5"), 1);
    EXPECT_EQ(standins::RequestCount("report", "/t/hop6"), 0);
  }
}

// Without a time limit of its own, a request whose reply stops coming fails
// once nothing arrived for the stall limit (shortened here).
TEST_F(SendHttpRequestTest, ReplyThatStopsComingFailsWithoutATimeout) {
  ScopedStallSecondsForTesting shortLimit(2);
  standins::Route stalled;
  stalled.body = std::string(50000, 'x');
  stalled.stallAfter = 1000;
  standins::SetRoute("report", "/t/stalled", stalled);
  ResponseBuffer reply;
  HttpRequest request = Post("/t/stalled", "x=1", &reply);
  // Without a limit of its own the request has no CURLOPT_TIMEOUT, so the timeout seen must come
  // from the stall limit.
  request.timeoutSeconds = 0;

  const ULONGLONG started = GetTickCount64();
  EXPECT_EQ(SendHttpRequest(request), CURLE_OPERATION_TIMEDOUT);
  const ULONGLONG elapsed = GetTickCount64() - started;
  // Bounds on what counts as hung, not a performance figure.
  EXPECT_GE(elapsed, 1500u);
  EXPECT_LT(elapsed, 30000u);
  // The 1000 bytes that arrived before the stall stay in the buffer after the failure.
  EXPECT_EQ(reply.size, 1000);
}

}  // namespace
