/*
 * Exercises URL splitting, proxy-list parsing, bypass matching and route choice, each through
 * tables of cases run in a loop or as test parameters. FakeSource stands in for the settings
 * source: it hands back whatever settings and script answers a case puts in it and records every
 * script run, so the route tests check both the route and which scripts were asked, in order.
 * Routes are compared whole through ProxyHop's defaulted ==, and the PrintTo overloads make
 * failures readable.
 */
#include "net/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// An empty user or password matches what the parser leaves when the list carries no login.
ProxyHop Via(const std::string& proxy, const std::string& user = "", const std::string& password = "") {
  return ProxyHop{proxy, user, password};
}
// A default hop has an empty proxy, which is how the code marks a direct connection.
const ProxyHop kDirect{};

}  // namespace

// Defined in the global namespace, where ProxyHop lives, so googletest finds it by
// argument-dependent lookup; inside the unnamed namespace it would not be found and failures would
// print raw bytes.
void PrintTo(const ProxyHop& hop, std::ostream* os) {
  if (hop.direct()) {
    *os << "DIRECT";
  } else {
    *os << hop.proxy;
    // The login is printed too, so a case that differs only in user or password shows the
    // difference.
    if (!hop.user.empty()) *os << " (login " << hop.user << ":" << hop.password << ")";
  }
}

namespace {

// --- SplitUrl ---------------------------------------------------------------

TEST(SplitUrlTest, GivesSchemeLowerCaseHostAndExplicitPort) {
  struct Case {
    const char* url;
    std::optional<UrlParts> parts;
  };
  // A URL without an explicit port gets the scheme's own (443 for https, 80 for http); a relative
  // path or text with no scheme is no absolute URL.
  const Case cases[] = {
      {"https://127.0.0.1:18583/products/marrowtide.zip", UrlParts{"https", "127.0.0.1", 18583}},
      {"https://Download.Example.COM/x?y=1", UrlParts{"https", "download.example.com", 443}},
      {"HTTP://intranet/", UrlParts{"http", "intranet", 80}},
      {"https://[::1]:8443/", UrlParts{"https", "[::1]", 8443}},
      {"", std::nullopt},
      {"no url at all", std::nullopt},
      {"/products/marrowtide.zip", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<UrlParts> parts = SplitUrl(c.url);
    // UrlParts has no ==, so presence is asserted first and the fields are compared one by one.
    ASSERT_EQ(parts.has_value(), c.parts.has_value());
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, c.parts->scheme);
    EXPECT_EQ(parts->host, c.parts->host);
    EXPECT_EQ(parts->port, c.parts->port);
  }
}

// --- ParseProxyList ------------------------------------------------------------

TEST(ParseProxyListTest, ReadsWindowsProxyListsForHttps) {
  struct Case {
    const char* list;
    ProxyRoute route;
  };
  // In the invalid list, a:0 and b:65536 are out of range, c:x has a non-digit, d: has an empty
  // port and :8080 an empty host, so nothing is left. In the bracket list, [::1] alone takes port
  // 80 and [::1 lacks its ']' and is dropped.
  const Case cases[] = {
      {"", {}},
      {"127.0.0.1:8080", {Via("127.0.0.1:8080")}},
      {"proxy", {Via("proxy:80")}},  // Windows' default port, not libcurl's 1080
      {"a:1;b:2", {Via("a:1"), Via("b:2")}},
      {" a:1 \t b:2 ;; ", {Via("a:1"), Via("b:2")}},
      {"a:1;DIRECT", {Via("a:1"), kDirect}},
      {"direct", {kDirect}},
      {"http://a:1", {Via("a:1")}},
      {"http://a:1/", {Via("a:1")}},
      {"https://a:1;b:2", {Via("b:2")}},  // TLS to the proxy: not an HTTP proxy
      {"socks://s:1080", {}},
      // A list per scheme: only the https entries count.
      {"http=a:1;https=b:2;ftp=c:3", {Via("b:2")}},
      {"HTTPS=b:2", {Via("b:2")}},
      {"http=a:1", {}},
      {"socks=s:1080", {}},
      {"https=b:2;plain:3", {Via("b:2")}},
      // Invalid ports and hosts.
      {"a:0;b:65536;c:x;d:;:8080", {}},
      {"[::1]:8080;[::1];[::1", {Via("[::1]:8080"), Via("[::1]:80")}},
      // Logins carried by the setting.
      {"alice:s3cret@a:1", {Via("a:1", "alice", "s3cret")}},
      {"http://alice:s3cret@a:1", {Via("a:1", "alice", "s3cret")}},
      {"alice:p@ss@a:1", {Via("a:1", "alice", "p@ss")}},
      {"alice:pa=ss@a:1", {Via("a:1", "alice", "pa=ss")}},  // no list per scheme
      {"https=alice:pw@b:2", {Via("b:2", "alice", "pw")}},
      {"alice@a:1", {Via("a:1", "alice", "")}},
      {":pw@a:1", {Via("a:1")}},  // a password alone names nobody
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("list \"") + c.list + "\"");
    // Every case asks for https, so in a per-scheme list only the https= entries survive.
    EXPECT_EQ(ParseProxyList(c.list, "https"), c.route);
  }
}

// The same per-scheme list gives each scheme its own entry, and nothing to a scheme it does not
// name.
TEST(ParseProxyListTest, ListPerSchemeAnswersEachScheme) {
  const std::string list = "http=a:1;https=b:2";
  EXPECT_EQ(ParseProxyList(list, "http"), ProxyRoute{Via("a:1")});
  EXPECT_EQ(ParseProxyList(list, "https"), ProxyRoute{Via("b:2")});
  EXPECT_EQ(ParseProxyList(list, "ftp"), ProxyRoute{});
}

// --- BypassesProxy -------------------------------------------------------------

TEST(BypassesProxyTest, MatchesWindowsBypassEntries) {
  struct Case {
    const char* bypass;
    const char* url;
    bool bypassed;
  };
  const Case cases[] = {
      {"", "https://127.0.0.1:18583/", false},
      {"<local>", "https://intranet/", true},
      {"<LOCAL>", "https://localhost:18583/", true},
      {"<local>", "https://intranet.corp/", false},
      {"<local>", "https://127.0.0.1/", false},
      {"<local>", "https://[::1]/", false},
      {"*.corp.example", "https://a.corp.example/", true},
      {"*.corp.example", "https://corp.example/", false},
      {"CORP.example", "https://corp.EXAMPLE/", true},
      {"corp.example", "https://a.corp.example/", false},  // no suffix match without '*'
      {"127.0.0.*", "https://127.0.0.1:18583/", true},
      {"10.*", "https://127.0.0.1/", false},
      {"127.0.0.1:18583", "https://127.0.0.1:18583/x", true},
      {"127.0.0.1:18583", "https://127.0.0.1:18581/x", false},
      {"127.0.0.1:443", "https://127.0.0.1/", true},  // the scheme's own port
      {"*:18583", "https://127.0.0.1:18583/", true},
      {"http://127.0.0.1", "https://127.0.0.1/", false},
      {"https://127.0.0.1", "https://127.0.0.1/", true},
      {"[::1]", "https://[::1]:8443/", true},
      {"[::1]:8443", "https://[::1]:8443/", true},
      {"[::1]:443", "https://[::1]:8443/", false},
      {"*", "https://anything.example/", true},
      {"a.example;  <local> ;b.example", "https://intranet/", true},
      {"<-loopback>", "https://127.0.0.1/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("bypass \"") + c.bypass + "\", " + c.url);
    // BypassesProxy takes split parts, so each URL must parse for the case to mean anything.
    std::optional<UrlParts> url = SplitUrl(c.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(BypassesProxy(c.bypass, *url), c.bypassed);
  }
}

// --- ChooseProxyRoute ------------------------------------------------------------

// Settings and script answers as a test sets them; records every script run.
class FakeSource : public ProxySettingsSource {
 public:
  // Readable all-default settings unless a case replaces them; nullopt plays settings that cannot
  // be read.
  std::optional<UserProxySettings> settings = UserProxySettings{};
  std::map<std::string, ScriptAnswer> answers;  // by script URL; "" is the detected script
  std::vector<std::pair<std::string, std::string>> runs;  // (url, script URL)

  std::optional<UserProxySettings> ReadUserSettings() override { return settings; }
  // The run is recorded before the lookup, so scripts that give no answer still appear in runs.
  std::optional<ScriptAnswer> RunScript(const std::string& url, const std::string& scriptUrl) override {
    runs.emplace_back(url, scriptUrl);
    auto found = answers.find(scriptUrl);
    // A missing answer plays a script that cannot be had, which lets ChooseProxyRoute fall through
    // to its next step.
    if (found == answers.end()) return std::nullopt;
    return found->second;
  }
};

// This host and port are what the bypass entries in the route cases name.
const char kUrl[] = "https://127.0.0.1:18583/products/marrowtide.zip";
const char kPac[] = "http://127.0.0.1:18586/proxy.pac";

struct RouteCase {
  const char* name;
  std::optional<UserProxySettings> settings;
  std::map<std::string, ScriptAnswer> answers;
  ProxyRoute route;
  std::vector<std::string> scriptsRun;
};

// Parameter failures print only the case name.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class ChooseProxyRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(ChooseProxyRouteTest, FollowsWindowsOrderOfSettings) {
  const RouteCase& c = GetParam();
  FakeSource source;
  source.settings = c.settings;
  source.answers = c.answers;

  EXPECT_EQ(ChooseProxyRoute(kUrl, source), c.route);

  std::vector<std::string> scriptsRun;
  // Every script run must be for the transfer URL itself.
  for (const auto& [url, script] : source.runs) {
    EXPECT_EQ(url, kUrl);
    scriptsRun.push_back(script);
  }
  EXPECT_EQ(scriptsRun, c.scriptsRun);
}

// Positional arguments in this order: detection, script URL, fixed proxy list, bypass list.
UserProxySettings Settings(bool detect, const std::string& pac, const std::string& proxy,
                           const std::string& bypass = "") {
  return UserProxySettings{detect, pac, proxy, bypass};
}

// DetectionFindsNothing: nothing is stored under "", so after that one run the fixed proxy p:1 is
// used. ScriptAnswersNothingUsable: the answer socks=s:1 leaves an empty route and yields DIRECT,
// not p:1, because a script that answered ends the search. Case names become test names, so they
// must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Settings, ChooseProxyRouteTest,
    testing::Values(
        RouteCase{"Unreadable", std::nullopt, {}, {kDirect}, {}},
        RouteCase{"NothingSet", Settings(false, "", ""), {}, {kDirect}, {}},
        RouteCase{"FixedProxy", Settings(false, "", "p:1"), {}, {Via("p:1")}, {}},
        RouteCase{"FixedProxyWithLogin", Settings(false, "", "u:pw@p:1"), {}, {Via("p:1", "u", "pw")}, {}},
        RouteCase{"FixedProxyBypassed", Settings(false, "", "p:1", "<local>;127.0.0.1:18583"), {}, {kDirect}, {}},
        RouteCase{"FixedProxyNotBypassed", Settings(false, "", "p:1", "127.0.0.1:18581"), {}, {Via("p:1")}, {}},
        RouteCase{"FixedProxyForHttpOnly", Settings(false, "", "http=p:1"), {}, {kDirect}, {}},
        RouteCase{"DetectedScriptFirst", Settings(true, kPac, "p:1"), {{"", {"d:1", ""}}, {kPac, {"s:1", ""}}},
                  {Via("d:1")}, {""}},
        RouteCase{"DetectionFindsNothing", Settings(true, "", "p:1"), {}, {Via("p:1")}, {""}},
        RouteCase{"ConfiguredScriptWhenDetectionFindsNothing", Settings(true, kPac, "p:1"),
                  {{kPac, {"s:1", ""}}}, {Via("s:1")}, {"", kPac}},
        RouteCase{"ScriptAnswersDirect", Settings(false, kPac, "p:1"), {{kPac, {"", ""}}}, {kDirect}, {kPac}},
        RouteCase{"ScriptAnswersSeveral", Settings(false, kPac, ""), {{kPac, {"a:1;b:2;DIRECT", ""}}},
                  {Via("a:1"), Via("b:2"), kDirect}, {kPac}},
        RouteCase{"ScriptAnswerWithBypass", Settings(false, kPac, ""), {{kPac, {"a:1", "127.0.0.1:*"}}},
                  {kDirect}, {kPac}},
        RouteCase{"ScriptAnswersNothingUsable", Settings(false, kPac, "p:1"), {{kPac, {"socks=s:1", ""}}},
                  {kDirect}, {kPac}},
        RouteCase{"ScriptUnavailable", Settings(false, kPac, "p:1", "*.corp"), {}, {Via("p:1")}, {kPac}},
        RouteCase{"ScriptUnavailableNoProxy", Settings(false, kPac, ""), {}, {kDirect}, {kPac}}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// SplitUrl fails first, so neither the settings nor any script are consulted, even though a
// detected answer is waiting.
TEST(ChooseProxyRouteTest, UnparsableUrlGoesDirectlyWithoutAskingTheSettings) {
  FakeSource source;
  source.settings = Settings(true, kPac, "p:1");
  source.answers[""] = {"d:1", ""};

  EXPECT_EQ(ChooseProxyRoute("", source), ProxyRoute{kDirect});
  EXPECT_EQ(ChooseProxyRoute("not a url", source), ProxyRoute{kDirect});
  EXPECT_TRUE(source.runs.empty());
}

}  // namespace
