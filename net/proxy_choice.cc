#include "net/proxy_choice.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "system/text_conversion.h"

namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed URL; empty when it has none.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::string();
  std::unique_ptr<char, CurlTextDeleter> text(raw);
  return std::string(text.get());
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return AsciiLower(a) == AsciiLower(b); }

// Splits on ';' and white space, dropping empty pieces.
std::vector<std::string_view> Entries(std::string_view list) {
  std::vector<std::string_view> entries;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    bool separator = i == list.size() || list[i] == ';' || std::isspace(static_cast<unsigned char>(list[i]));
    if (!separator) continue;
    if (i > start) entries.push_back(list.substr(start, i - start));
    start = i + 1;
  }
  return entries;
}

// The scheme of a per-scheme entry ("https=host:port"): letters before the
// first '='. A '=' inside a login ("user:pa=ss@host") makes no such entry.
std::optional<std::string_view> SchemeKey(std::string_view entry) {
  size_t equals = entry.find('=');
  if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
  for (char c : entry.substr(0, equals)) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return entry.substr(0, equals);
}

// A port of 1 to 65535 in decimal, else 0.
long ParsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return 0;
  long port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535 ? port : 0;
}

// One proxy entry ("[user:password@][http://]host[:port]" or "DIRECT"), or
// nullopt when it cannot be used.
std::optional<ProxyHop> ParseEntry(std::string_view entry) {
  if (EqualsNoCase(entry, "DIRECT")) return ProxyHop{};
  size_t scheme = entry.find("://");
  if (scheme != std::string_view::npos) {
    // Only a plain HTTP proxy: TLS to the proxy or SOCKS is another protocol.
    if (!EqualsNoCase(entry.substr(0, scheme), "http")) return std::nullopt;
    entry.remove_prefix(scheme + 3);
  }
  ProxyHop hop;
  // The login ends at the last '@': a password may hold one.
  size_t at = entry.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view login = entry.substr(0, at);
    size_t colon = login.find(':');
    hop.user = std::string(login.substr(0, colon));
    if (colon != std::string_view::npos) hop.password = std::string(login.substr(colon + 1));
    entry.remove_prefix(at + 1);
    if (hop.user.empty()) hop.password.clear();  // a password alone names nobody
  }
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);  // "http://host:port/"
  std::string_view host = entry;
  std::optional<std::string_view> port;
  if (!entry.empty() && entry.front() == '[') {  // [v6] or [v6]:port
    size_t close = entry.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = entry.substr(0, close + 1);
    std::string_view rest = entry.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else if (size_t colon = entry.find(':'); colon != std::string_view::npos) {
    host = entry.substr(0, colon);
    port = entry.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  long number = port ? ParsePort(*port) : 80;
  if (number == 0) return std::nullopt;
  hop.proxy = std::string(host) + ":" + std::to_string(number);
  return hop;
}

// '*' matches any run of characters; the rest compares without case.
bool WildcardMatch(std::string_view patternText, std::string_view textText) {
  const std::string pattern = AsciiLower(patternText), text = AsciiLower(textText);
  size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool EntryMatches(std::string_view entry, const UrlParts& url) {
  if (EqualsNoCase(entry, "<local>")) {
    // A name without a dot is a host of the local network; an IPv6 address
    // has no dot either, but it is no name.
    return url.host.find('.') == std::string::npos && url.host.find(':') == std::string::npos;
  }
  size_t scheme = entry.find("://");
  if (scheme != std::string_view::npos) {
    if (!EqualsNoCase(entry.substr(0, scheme), url.scheme)) return false;
    entry.remove_prefix(scheme + 3);
  }
  // With a port the entry names host:port, else the host on any port. The
  // last ':' after an IPv6 address's ']' (or in a name) starts the port.
  size_t close = entry.rfind(']');
  size_t colon = entry.rfind(':');
  bool withPort = colon != std::string_view::npos && (close == std::string_view::npos || colon > close) &&
                  (entry.front() == '[' || entry.find(':') == colon);
  if (withPort) return WildcardMatch(entry, url.host + ":" + std::to_string(url.port));
  return WildcardMatch(entry, url.host);
}

ProxyRoute Direct() { return ProxyRoute{ProxyHop{}}; }

// The route for a proxy list and its bypass list; nullopt when the list
// names nothing usable.
std::optional<ProxyRoute> RouteFor(const std::string& list, const std::string& bypass, const UrlParts& url) {
  if (BypassesProxy(bypass, url)) return Direct();
  ProxyRoute route = ParseProxyList(list, url.scheme);
  if (route.empty()) return std::nullopt;
  return route;
}

}  // namespace

std::optional<UrlParts> SplitUrl(const std::string& text) {
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url || text.empty()) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  parts.scheme = AsciiLower(UrlPart(url.get(), CURLUPART_SCHEME));
  parts.host = AsciiLower(UrlPart(url.get(), CURLUPART_HOST));
  parts.port = ParsePort(UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT));
  if (parts.scheme.empty() || parts.host.empty() || parts.port == 0) return std::nullopt;
  return parts;
}

ProxyRoute ParseProxyList(const std::string& list, const std::string& scheme) {
  std::vector<std::string_view> entries = Entries(list);
  bool perScheme = std::any_of(entries.begin(), entries.end(),
                               [](std::string_view e) { return SchemeKey(e).has_value(); });
  ProxyRoute route;
  for (std::string_view entry : entries) {
    if (perScheme) {
      // In a list per scheme, an entry without one applies to no scheme.
      std::optional<std::string_view> key = SchemeKey(entry);
      if (!key || !EqualsNoCase(*key, scheme)) continue;
      entry.remove_prefix(key->size() + 1);
    }
    if (std::optional<ProxyHop> hop = ParseEntry(entry)) route.push_back(*hop);
  }
  return route;
}

bool BypassesProxy(const std::string& bypassList, const UrlParts& url) {
  for (std::string_view entry : Entries(bypassList)) {
    if (EntryMatches(entry, url)) return true;
  }
  return false;
}

ProxyRoute ChooseProxyRoute(const std::string& url, ProxySettingsSource& source) {
  std::optional<UrlParts> parts = SplitUrl(url);
  if (!parts) return Direct();
  std::optional<UserProxySettings> settings = source.ReadUserSettings();
  if (!settings) return Direct();
  // Windows' order: a detected script, the configured script, the fixed
  // proxy. A script that cannot be had leaves the next step in charge.
  if (settings->autoDetect) {
    if (std::optional<ScriptAnswer> answer = source.RunScript(url, std::string())) {
      if (std::optional<ProxyRoute> route = RouteFor(answer->proxy, answer->bypass, *parts)) return *route;
      return Direct();
    }
  }
  if (!settings->autoConfigUrl.empty()) {
    if (std::optional<ScriptAnswer> answer = source.RunScript(url, settings->autoConfigUrl)) {
      if (std::optional<ProxyRoute> route = RouteFor(answer->proxy, answer->bypass, *parts)) return *route;
      return Direct();
    }
  }
  if (!settings->proxy.empty()) {
    if (std::optional<ProxyRoute> route = RouteFor(settings->proxy, settings->bypass, *parts)) return *route;
  }
  return Direct();
}
