// Every transfer of the installer under the user's proxy settings, written
// into the test prefix's registry and read back through Wine's WinHTTP, with
// real proxies (tinyproxy, tests/standins/proxies.py) between the installer
// and the stand-ins. What went through a proxy is read from the proxy's log.
#include "net/system_proxy.h"

#include <windows.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/http_transfer.h"
#include "net/install_reporting.h"
#include "net/update_lookup.h"
#include "system/clock.h"
#include "tests/support/scratch.h"
#include "tests/support/standins_client.h"
#include "tests/support/user_proxy_settings.h"

using proxy_settings::ScopedUserProxySettings;
using proxy_settings::Settings;

namespace {

const std::string kOpenProxy = "127.0.0.1:" + std::to_string(MARROWTIDE_OPEN_PROXY_PORT);
const std::string kLoginProxy = "127.0.0.1:" + std::to_string(MARROWTIDE_LOGIN_PROXY_PORT);
const std::string kDeadProxy = "127.0.0.1:" + std::to_string(MARROWTIDE_DEAD_PROXY_PORT);
const std::string kLogin = std::string(MARROWTIDE_PROXY_USER) + ":" + MARROWTIDE_PROXY_PASSWORD;
const std::string kScriptUrl = "http://127.0.0.1:" + std::to_string(MARROWTIDE_WEB_HTTP_PORT) + "/proxy.pac";
const char kBadPeer[] = "SSL peer certificate or SSH remote key was not OK";

// "127.0.0.1:PORT" of a stand-in.
std::string HostOf(const std::string& service) { return standins::BaseUrl(service).substr(8); }

// "PORT" of a stand-in.
std::string PortOf(const std::string& service) {
  std::string host = HostOf(service);
  return host.substr(host.find(':') + 1);
}

std::string PackageUrl() { return standins::BaseUrl("download") + "/t/package"; }

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
  return bytes;
}
const std::string kPackage = Pattern(200000);

// The package's route; dropAfter >= 0 cuts the connection after that many bytes.
standins::Route PackageRoute(long long dropAfter = -1) {
  standins::Route route;
  route.body = kPackage;
  route.contentType = "application/zip";
  route.dropAfter = dropAfter;
  return route;
}

// The CONNECT targets a proxy logged from the moment this object was made.
class ProxyLog {
 public:
  explicit ProxyLog(const std::string& instance)
      : path_(scratch::FromHost(std::string(MARROWTIDE_PROXY_STATE) + "/" + instance + ".log")),
        start_(scratch::ReadFile(path_).size()) {}

  std::vector<std::string> Tunnels() const {
    std::vector<std::string> targets;
    std::string text = scratch::ReadFile(path_);
    const std::string marker = "): CONNECT ";
    for (size_t at = text.find(marker, start_); at != std::string::npos; at = text.find(marker, at + 1)) {
      size_t from = at + marker.size();
      targets.push_back(text.substr(from, text.find(' ', from) - from));
    }
    return targets;
  }

 private:
  std::string path_;
  size_t start_;
};

// A variable of the process's environment, where libcurl reads proxy
// variables (GetEnvironmentVariableA), for the length of one test.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    char old[1024];
    DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
    if (n > 0 && n < sizeof old) old_ = std::string(old, n);
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedEnvironmentVariable() { SetEnvironmentVariableA(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class SystemProxyTest : public testing::Test {
 protected:
  void SetUp() override {
    standins::Reset();
    standins::SetRoute("download", "/t/package", PackageRoute());
    path_ = scratch::Dir("net-proxy") + "\\package.zip";
  }

  // DownloadToFile of url into a fresh file; the outcome, errorText set.
  int Download(const std::string& url) {
    scratch::RemoveTree(path_);
    errorText_ = "untouched";
    return DownloadToFile(url, path_, errorText_);
  }

  // A report-like post to the report stand-in; libcurl's result.
  static int Post(const std::string& path) {
    ResponseBuffer reply;
    HttpRequest request;
    request.method = "POST";
    request.url = standins::BaseUrl("report") + path;
    request.response = &reply;
    request.body = "a=1";
    request.bodyLength = 3;
    request.timeoutSeconds = 10;
    return SendHttpRequest(request);
  }

  std::string path_;
  std::string errorText_;
  ScopedSleepHookForTesting noSleep_{[](unsigned) {}};
};

// --- Reading the settings ---------------------------------------------------------

TEST_F(SystemProxyTest, WinHttpReadsWhatTheRegistryHolds) {
  WinHttpProxySettings windows;
  std::optional<UserProxySettings> before = windows.ReadUserSettings();
  ASSERT_TRUE(before.has_value());
  const Settings cases[] = {
      {false, "", kOpenProxy, "<local>;*.corp.example;127.0.0.1:18583"},
      {true, kScriptUrl, "", ""},
      {true, "", "", ""},
      {false, "", "http=a.example:80;https=b.example:8080", ""},
      // WinHTTP hands a login in the setting back as it stands: the route
      // takes it from there (ParseProxyList).
      {false, "", kLogin + "@" + kLoginProxy, ""},
  };
  for (const Settings& c : cases) {
    SCOPED_TRACE(c.proxy + " " + c.autoConfigUrl);
    ScopedUserProxySettings scoped(c);
    std::optional<UserProxySettings> read = windows.ReadUserSettings();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->autoDetect, c.autoDetect);
    EXPECT_EQ(read->autoConfigUrl, c.autoConfigUrl);
    EXPECT_EQ(read->proxy, c.proxy);
    EXPECT_EQ(read->bypass, c.bypass);
  }
  std::optional<UserProxySettings> after = windows.ReadUserSettings();
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->autoDetect, before->autoDetect);
  EXPECT_EQ(after->autoConfigUrl, before->autoConfigUrl);
  EXPECT_EQ(after->proxy, before->proxy);
  EXPECT_EQ(after->bypass, before->bypass);
}

// Serves, at kScriptUrl, a configuration script that sends the package host
// through the open proxy and everything else directly.
void ServeScriptProxyingThePackageHostOnly() {
  standins::Route script;
  script.contentType = "application/x-ns-proxy-autoconfig";
  script.body =
      "function FindProxyForURL(url, host) {\n"
      "  if (shExpMatch(url, 'https://" + HostOf("download") + "/*')) return 'PROXY " + kOpenProxy + "';\n"
      "  return 'DIRECT';\n"
      "}\n";
  standins::SetRoute("web", "/proxy.pac", script);
}

TEST_F(SystemProxyTest, WinHttpRunsTheScriptServedOverPlainHttp) {
  ServeScriptProxyingThePackageHostOnly();
  WinHttpProxySettings windows;

  std::optional<ScriptAnswer> package = windows.RunScript(PackageUrl(), kScriptUrl);
  std::optional<ScriptAnswer> lookup = windows.RunScript(standins::BaseUrl("update") + "/getversion", kScriptUrl);
  std::optional<ScriptAnswer> missing =
      windows.RunScript(PackageUrl(), "http://127.0.0.1:" + std::to_string(MARROWTIDE_DEAD_PROXY_PORT) + "/x.pac");

  ASSERT_TRUE(package.has_value());
  EXPECT_EQ(package->proxy, kOpenProxy);
  ASSERT_TRUE(lookup.has_value());
  EXPECT_EQ(lookup->proxy, "");
  EXPECT_FALSE(missing.has_value());
  // Fetched over plain HTTP; WinHTTP keeps a script it fetched for a while,
  // so the second URL may not fetch it again.
  EXPECT_GE(standins::RequestCount("web", "/proxy.pac"), 1);
  EXPECT_EQ(standins::RequestHeader("web", "/proxy.pac", 0, "Host"), "127.0.0.1:" +
            std::to_string(MARROWTIDE_WEB_HTTP_PORT));
}

// --- Every transfer through the proxy ------------------------------------------------

TEST_F(SystemProxyTest, LookupReportsAndPackageGoThroughTheFixedProxy) {
  ScopedUserProxySettings settings({false, "", kOpenProxy, ""});
  ProxyLog log("open");
  std::string packageUrl, version;

  ASSERT_EQ(LookupUpdate(packageUrl, version), 0);
  EXPECT_EQ(ReportInstallStart("win"), 0);
  EXPECT_EQ(Download(PackageUrl()), 0) << errorText_;
  EXPECT_EQ(ReportInstallEnd(0, "success", 3, "win"), 0);

  EXPECT_EQ(version, "7.3.0");
  EXPECT_TRUE(scratch::ReadFile(path_) == kPackage) << "package differs";
  EXPECT_EQ(log.Tunnels(), (std::vector<std::string>{HostOf("update"), HostOf("report"), HostOf("download"),
                                                     HostOf("report")}));
  EXPECT_EQ(standins::RequestCount("update", "/getversion"), 1);
  EXPECT_EQ(standins::RequestCount("report", "/install_start"), 1);
  EXPECT_EQ(standins::RequestCount("download", "/t/package"), 1);
  EXPECT_EQ(standins::RequestCount("report", "/install_end"), 1);
}

TEST_F(SystemProxyTest, ThroughTheProxyAWrongCertificateStillFails) {
  ScopedUserProxySettings settings({false, "", kOpenProxy, ""});
  for (const char* cert : {"other_ca", "other_host"}) {
    SCOPED_TRACE(cert);
    standins::Reset();
    standins::SetRoute("download", "/t/package", PackageRoute());
    standins::SetCert("download", cert);
    standins::SetCert("report", cert);
    ProxyLog log("open");

    EXPECT_EQ(Download(PackageUrl()), -1);
    EXPECT_EQ(errorText_, kBadPeer);
    EXPECT_EQ(Post("/install_start"), CURLE_PEER_FAILED_VERIFICATION);

    EXPECT_EQ(log.Tunnels(), (std::vector<std::string>{HostOf("download"), HostOf("report")}));
    EXPECT_FALSE(scratch::Exists(path_));
    EXPECT_EQ(standins::RequestCount("download", "/t/package"), 0);
    EXPECT_EQ(standins::RequestCount("report", "/install_start"), 0);
  }
}

// --- Bypass list and no proxy ----------------------------------------------------------

TEST_F(SystemProxyTest, BypassListSendsItsHostsDirectly) {
  ScopedUserProxySettings settings({false, "", kOpenProxy, "<local>;" + HostOf("download")});
  ProxyLog log("open");
  std::string packageUrl, version;
  const std::string localName = "https://localhost:" + PortOf("report") + "/install_start";

  EXPECT_EQ(Download(PackageUrl()), 0) << errorText_;
  EXPECT_EQ(LookupUpdate(packageUrl, version), 0);
  ResponseBuffer reply;
  HttpRequest local;
  local.method = "POST";
  local.url = localName;  // a name without a dot: <local>
  local.response = &reply;
  local.timeoutSeconds = 10;
  EXPECT_EQ(SendHttpRequest(local), 0);

  EXPECT_TRUE(scratch::ReadFile(path_) == kPackage) << "package differs";
  EXPECT_EQ(log.Tunnels(), std::vector<std::string>{HostOf("update")});
  EXPECT_EQ(standins::RequestCount("report", "/install_start"), 1);
}

TEST_F(SystemProxyTest, NoProxySetGoesDirectly) {
  ScopedUserProxySettings settings({false, "", "", ""});
  ProxyLog log("open");

  EXPECT_EQ(Download(PackageUrl()), 0) << errorText_;
  EXPECT_EQ(Post("/install_start"), 0);

  EXPECT_TRUE(log.Tunnels().empty());
  EXPECT_EQ(standins::RequestCount("download", "/t/package"), 1);
  EXPECT_EQ(standins::RequestCount("report", "/install_start"), 1);
}

// --- Configuration script ------------------------------------------------------------------

TEST_F(SystemProxyTest, ScriptChoosesTheProxyForThePackageHostOnly) {
  ServeScriptProxyingThePackageHostOnly();
  // Detection (which finds nothing here) and the script come before the
  // fixed proxy, which is down: a transfer that reached it would fail.
  ScopedUserProxySettings settings({true, kScriptUrl, kDeadProxy, ""});
  ProxyLog log("open");
  std::string packageUrl, version;

  ASSERT_EQ(LookupUpdate(packageUrl, version), 0);
  EXPECT_EQ(ReportInstallStart("win"), 0);
  EXPECT_EQ(Download(packageUrl), 0) << errorText_;  // the URL the lookup gave
  EXPECT_EQ(ReportInstallEnd(0, "success", 3, "win"), 0);

  EXPECT_EQ(packageUrl, standins::BaseUrl("download") + "/products/marrowtide.zip");
  EXPECT_EQ(log.Tunnels(), std::vector<std::string>{HostOf("download")});
  EXPECT_GE(standins::RequestCount("web", "/proxy.pac"), 1);
}

TEST_F(SystemProxyTest, ScriptThatCannotBeFetchedLeavesTheFixedProxy) {
  // No route for the script: the web stand-in answers 404.
  ScopedUserProxySettings settings({false, kScriptUrl, kOpenProxy, ""});
  ProxyLog log("open");

  EXPECT_EQ(Download(PackageUrl()), 0) << errorText_;

  EXPECT_EQ(log.Tunnels(), std::vector<std::string>{HostOf("download")});
  EXPECT_EQ(standins::RequestCount("web", "/proxy.pac"), 1);
}

// --- Proxy logins ------------------------------------------------------------------------------

TEST_F(SystemProxyTest, BasicLoginFromTheSettings) {
  struct Case {
    std::string proxy;
    int result;
    std::string errorText;
    int tunnels;
  };
  const Case cases[] = {
      {kLogin + "@" + kLoginProxy, 0, "untouched", 1},
      // This proxy answers a wrong login with 401 (another would say 407).
      {std::string(MARROWTIDE_PROXY_USER) + ":wrong@" + kLoginProxy, -1, "Proxy authentication failed (401)", 1},
      // Without a login only Negotiate and NTLM are offered, which this proxy
      // does not speak: refused without a login being tried.
      {kLoginProxy, -1, "Proxy authentication failed (407)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    standins::Reset();
    standins::SetRoute("download", "/t/package", PackageRoute());
    ScopedUserProxySettings settings({false, "", c.proxy, ""});
    ProxyLog log("login");

    EXPECT_EQ(Download(PackageUrl()), c.result);

    EXPECT_EQ(errorText_, c.errorText);
    EXPECT_EQ(scratch::Exists(path_), c.result == 0);
    EXPECT_EQ(standins::RequestCount("download", "/t/package"), c.result == 0 ? 1 : 0);
    EXPECT_GE(log.Tunnels().size(), static_cast<size_t>(c.tunnels));
  }
}

TEST_F(SystemProxyTest, RefusedLoginIsTheRequestsOwnFailureLine) {
  ScopedUserProxySettings settings({false, "", std::string(MARROWTIDE_PROXY_USER) + ":wrong@" + kLoginProxy, ""});

  testing::internal::CaptureStdout();
  int result = Post("/install_start");
  std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_NE(result, CURLE_OK);
  EXPECT_EQ(printed, "curl_wasy_perform error = Proxy authentication failed (401)");
  EXPECT_EQ(standins::RequestCount("report", "/install_start"), 0);
}

TEST_F(SystemProxyTest, TraceNeverShowsTheProxyPassword) {
  // What libcurl would have written: the login in Basic's encoding.
  const std::string encoded = "bWFycm93dGlkZS10ZXN0OlByMHh5LXBhc3MtNC10ZXN0cw==";
  ASSERT_EQ(kLogin, "marrowtide-test:Pr0xy-pass-4-tests") << "the encoded form above is of this login";
  for (const std::string& login : {kLogin, std::string(MARROWTIDE_PROXY_USER) + ":" + "Wr0ng-pass"}) {
    SCOPED_TRACE(login);
    ScopedUserProxySettings settings({false, "", login + "@" + kLoginProxy, ""});

    testing::internal::CaptureStderr();
    Post("/install_start");
    std::string trace = testing::internal::GetCapturedStderr();

    EXPECT_NE(trace.find("> CONNECT " + HostOf("report")), std::string::npos) << trace;
    EXPECT_NE(trace.find("Proxy-Authorization: Basic [redacted]"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(login.substr(login.find(':') + 1)), std::string::npos) << trace;
    EXPECT_EQ(trace.find(encoded), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Basic bWFy"), std::string::npos) << trace;  // any login of this user
  }
}

// --- Proxy environment variables -----------------------------------------------------------

TEST_F(SystemProxyTest, EnvironmentProxyVariablesSteerNothing) {
  const std::string dead = "http://" + kDeadProxy;
  ScopedEnvironmentVariable https("https_proxy", dead);
  ScopedEnvironmentVariable httpsUpper("HTTPS_PROXY", dead);
  ScopedEnvironmentVariable all("ALL_PROXY", dead);
  ScopedEnvironmentVariable allLower("all_proxy", dead);
  {
    // Without a system proxy, directly: not to the dead proxy.
    ScopedUserProxySettings settings({false, "", "", ""});
    EXPECT_EQ(Download(PackageUrl()), 0) << errorText_;
    EXPECT_EQ(Post("/install_start"), 0);
  }
  {
    // With one, through it: NO_PROXY does not send anything around it.
    ScopedEnvironmentVariable noProxy("NO_PROXY", "*");
    ScopedEnvironmentVariable noProxyLower("no_proxy", "*");
    ScopedUserProxySettings settings({false, "", kOpenProxy, ""});
    ProxyLog log("open");
    EXPECT_EQ(Download(PackageUrl()), 0) << errorText_;
    EXPECT_EQ(log.Tunnels(), std::vector<std::string>{HostOf("download")});
  }
  EXPECT_EQ(standins::RequestCount("download", "/t/package"), 2);
}

// --- Several proxies in turn ----------------------------------------------------------------

// A configuration script's answer for every URL. Wine's WinHTTP hands back
// only the first proxy of a script's answer (Windows hands back the list up
// to a DIRECT), so the lists come from here.
class ScriptAnswerSource : public ProxySettingsSource {
 public:
  explicit ScriptAnswerSource(std::string list) : list_(std::move(list)) {}
  std::optional<UserProxySettings> ReadUserSettings() override {
    return UserProxySettings{false, "http://script.invalid/proxy.pac", "", ""};
  }
  std::optional<ScriptAnswer> RunScript(const std::string&, const std::string&) override {
    return ScriptAnswer{list_, ""};
  }

 private:
  std::string list_;
};

TEST_F(SystemProxyTest, NextProxyOnlyWhenThePreviousCouldNotBeReached) {
  struct Case {
    const char* name;
    std::string list;
    long long dropAfter;  // the package's connection is cut after this many bytes; -1: never
    int result;
    std::string errorText;
    std::vector<std::string> openTunnels;
    int requests;  // what the download stand-in received
    size_t fileBytes;
  };
  const std::string download = HostOf("download");
  const Case cases[] = {
      {"DeadThenProxy", kDeadProxy + ";" + kOpenProxy, -1, 0, "untouched", {download}, 1, kPackage.size()},
      {"DeadThenDirect", kDeadProxy + ";DIRECT", -1, 0, "untouched", {}, 1, kPackage.size()},
      {"DeadOnly", kDeadProxy, -1, -1, "Couldn't connect to server", {}, 0, 0},
      // Body bytes arrived: the transfer failed, and is not sent again.
      {"CutAfterBytes", kOpenProxy + ";DIRECT", 30000, -1, "Transferred a partial file", {download}, 1, 30000},
      // The proxy answered (it refused): no way around it.
      {"RefusedThenDirect", kLoginProxy + ";DIRECT", -1, -1, "Proxy authentication failed (407)", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    standins::SetRoute("download", "/t/package", PackageRoute(c.dropAfter));
    ScriptAnswerSource source(c.list);
    ScopedProxySettingsSourceForTesting useSource(source);
    ProxyLog log("open");

    EXPECT_EQ(Download(PackageUrl()), c.result);

    EXPECT_EQ(errorText_, c.errorText);
    EXPECT_EQ(log.Tunnels(), c.openTunnels);
    EXPECT_EQ(standins::RequestCount("download", "/t/package"), c.requests);
    EXPECT_EQ(scratch::ReadFile(path_).size(), c.fileBytes);
  }
}

TEST_F(SystemProxyTest, PostReachesTheServiceOnceAlongSeveralHops) {
  ScriptAnswerSource source(kDeadProxy + ";" + kOpenProxy + ";DIRECT");
  ScopedProxySettingsSourceForTesting useSource(source);
  ProxyLog log("open");

  EXPECT_EQ(Post("/install_start"), 0);

  EXPECT_EQ(log.Tunnels(), std::vector<std::string>{HostOf("report")});
  EXPECT_EQ(standins::RequestCount("report", "/install_start"), 1);
  EXPECT_EQ(standins::RequestBody("report", "/install_start", 0), "a=1");
}

}  // namespace

// A transfer that broke asks for the rest along the same route as the first
// request: through the proxy, past a proxy that is down, with the
// certificate verified through each tunnel.
TEST_F(SystemProxyTest, RequestForTheRestTakesTheSameRoute) {
  struct Case {
    const char* name;
    std::string list;
  };
  const Case cases[] = {
      {"Proxy", kOpenProxy},
      {"DeadThenProxy", kDeadProxy + ";" + kOpenProxy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standins::Reset();
    standins::Route cut = PackageRoute(80000);
    cut.etag = "\"p1\"";
    cut.ranges = "honour";
    standins::SetRoute("download", "/t/package", cut);
    standins::Route rest = cut;
    rest.dropAfter = -1;
    standins::ThenRoute("download", "/t/package", rest);
    ScriptAnswerSource source(c.list);
    ScopedProxySettingsSourceForTesting useSource(source);
    ProxyLog log("open");

    EXPECT_EQ(Download(PackageUrl()), 0) << errorText_;

    EXPECT_TRUE(scratch::ReadFile(path_) == kPackage) << "the file differs from the package";
    EXPECT_EQ(log.Tunnels(), (std::vector<std::string>{HostOf("download"), HostOf("download")}));
    ASSERT_EQ(standins::RequestCount("download", "/t/package"), 2);
    EXPECT_EQ(standins::RequestHeader("download", "/t/package", 1, "Range"), "bytes=80000-");
    EXPECT_EQ(standins::RequestHeader("download", "/t/package", 1, "If-Range"), "\"p1\"");
    EXPECT_EQ(standins::RequestAnswer("download", "/t/package", 1), 206);
  }
}
