// Transfers through the system's proxy: the libcurl options of one hop, the
// attempts along a route, and the error text of a proxy that refused.
#pragma once

#include <curl/curl.h>

#include <string>
#include <variant>
#include <vector>

#include "net/curl_easy.h"
#include "net/proxy_choice.h"

// One libcurl option and its value, as ProxyOptionsFor lists them.
struct CurlOption {
  CURLoption option;
  std::variant<long, std::string> value;
  bool operator==(const CurlOption& other) const = default;
};

// The options that send a transfer along hop: the proxy ("" for directly,
// which also keeps proxy environment variables from steering it), no bypass
// list of libcurl's own (the route already applied the user's; this also
// overrides NO_PROXY), a CONNECT tunnel, and the proxy logins: Negotiate and
// NTLM with the logged-on user's credentials (empty user name and password),
// or, when the settings carry a login, that login for Basic as well.
std::vector<CurlOption> ProxyOptionsFor(const ProxyHop& hop);

// Sets ProxyOptionsFor(hop) on easy.
void ApplyProxyHop(CurlEasy& easy, const ProxyHop& hop);

// Performs easy along route: each hop in turn while the previous one could
// not be reached (no connection, nothing received); a hop that answered in
// any way, a refusal included, ends the attempts. The result of the last
// attempt.
CURLcode PerformAlongRoute(CurlEasy& easy, const ProxyRoute& route);

// PerformAlongRoute with the route that the system's proxy settings choose
// for url (SystemProxySettings). A redirect that libcurl follows keeps that
// route: the settings are not asked again for the URL it leads to.
CURLcode PerformThroughSystemProxy(CurlEasy& easy, const std::string& url);

// The text of a failed transfer: "Proxy authentication failed (407)" when the
// proxy refused the login (401 or 407 to the CONNECT), "Proxy refused the
// connection (N)" for its other refusals, else libcurl's text for result.
std::string TransferErrorText(CurlEasy& easy, CURLcode result);
