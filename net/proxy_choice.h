// Which proxies a transfer to a given URL goes through, decided from the
// user's proxy settings the way Windows decides: a configuration script found
// by automatic detection, then the configured script, then the fixed proxy
// with its bypass list, then no proxy at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/system_proxy.h"

// One way to reach a URL: directly, or through one HTTP proxy (by CONNECT).
struct ProxyHop {
  std::string proxy;     // "host:port" ("[v6]:port"); empty: directly
  std::string user;      // login carried by the settings ("user:password@host:port")
  std::string password;  // empty user: the logged-on user's own credentials

  bool direct() const { return proxy.empty(); }
  bool operator==(const ProxyHop& other) const = default;
};

// The hops to try for one transfer, in order. Never empty.
using ProxyRoute = std::vector<ProxyHop>;

// The parts of a URL that proxy rules look at; the host is lower case, an
// IPv6 address in brackets, the port explicit or the scheme's own.
struct UrlParts {
  std::string scheme;
  std::string host;
  long port = 0;
};

// nullopt when url is no absolute URL.
std::optional<UrlParts> SplitUrl(const std::string& url);

// Reads a proxy list as Windows keeps and hands it out: entries separated by
// ';' or white space, each "host", "host:port", "http://host:port" or
// "user:password@host:port", or "DIRECT"; or a list per scheme
// ("http=h:p;https=h:p"), of which only the entries for scheme count. A
// missing port is 80. Entries that name another kind of proxy (SOCKS, an
// https:// proxy) or an invalid port are skipped. Empty when nothing usable
// is left.
ProxyRoute ParseProxyList(const std::string& list, const std::string& scheme);

// True when an entry of a bypass list (Windows' syntax: ';'-separated, '*'
// matching any run of characters, case-insensitive, "<local>" for a host
// name without a dot, an optional "scheme://" and ":port") names the URL.
bool BypassesProxy(const std::string& bypassList, const UrlParts& url);

// The route to url under the settings that source gives. Whatever cannot be
// read, found or run falls through to the next step; the last step is a
// direct connection. An unparsable url goes directly (and fails there).
ProxyRoute ChooseProxyRoute(const std::string& url, ProxySettingsSource& source);
