#include "net/proxy_transfer.h"

#include <string>
#include <type_traits>

#include "net/system_proxy.h"

namespace {

// True when the attempt never reached whom it was meant to reach (the proxy,
// or the server on a direct hop): then, and only then, the next hop may carry
// the same request without anyone having seen it.
bool Unreachable(CurlEasy& easy, CURLcode result) {
  CURL* handle = easy.unsafe_get();
  long headerBytes = 0;
  curl_off_t bodyBytes = 0;
  curl_off_t connectTime = 0;
  curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headerBytes);
  curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &bodyBytes);
  curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
  if (headerBytes != 0 || bodyBytes != 0) return false;
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return true;
    case CURLE_OPERATION_TIMEDOUT:
      return connectTime == 0;  // the time ran out before any connection stood
    default:
      return false;
  }
}

}  // namespace

std::vector<CurlOption> ProxyOptionsFor(const ProxyHop& hop) {
  if (hop.direct()) {
    return {
        {CURLOPT_PROXY, std::string()},
        {CURLOPT_NOPROXY, std::string()},
        {CURLOPT_HTTPPROXYTUNNEL, 0L},
    };
  }
  std::vector<CurlOption> options = {
      {CURLOPT_PROXY, "http://" + hop.proxy},
      {CURLOPT_NOPROXY, std::string()},
      // https is tunnelled anyway; said here so that nothing else ever goes
      // through the proxy in the clear either.
      {CURLOPT_HTTPPROXYTUNNEL, 1L},
  };
  if (hop.user.empty()) {
    // An empty name means the logged-on user to SSPI; Basic has no such user.
    options.push_back({CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM)});
    options.push_back({CURLOPT_PROXYUSERPWD, std::string(":")});
  } else {
    // libcurl picks the strongest scheme the proxy offers: Basic only when
    // the proxy offers nothing else.
    options.push_back({CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM | CURLAUTH_BASIC)});
    options.push_back({CURLOPT_PROXYUSERNAME, hop.user});
    options.push_back({CURLOPT_PROXYPASSWORD, hop.password});
  }
  return options;
}

void ApplyProxyHop(CurlEasy& easy, const ProxyHop& hop) {
  for (const CurlOption& option : ProxyOptionsFor(hop)) {
    // libcurl copies text options, so the temporaries may go.
    std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
            easy.Set(option.option, value.c_str());
          } else {
            easy.Set(option.option, value);
          }
        },
        option.value);
  }
}

CURLcode PerformAlongRoute(CurlEasy& easy, const ProxyRoute& route) {
  static const ProxyRoute kDirect{ProxyHop{}};
  CURLcode result = CURLE_COULDNT_CONNECT;
  for (const ProxyHop& hop : route.empty() ? kDirect : route) {
    ApplyProxyHop(easy, hop);
    result = easy.Perform();
    if (!Unreachable(easy, result)) break;
  }
  return result;
}

CURLcode PerformThroughSystemProxy(CurlEasy& easy, const std::string& url) {
  return PerformAlongRoute(easy, ChooseProxyRoute(url, SystemProxySettings()));
}

std::string TransferErrorText(CurlEasy& easy, CURLcode result) {
  long connectCode = 0;
  if (result != CURLE_OK && easy.unsafe_get()) {
    curl_easy_getinfo(easy.unsafe_get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
  }
  // A tunnel that was refused: libcurl's own text ("Failure when receiving
  // data from the peer") would hide that the proxy said no.
  if (connectCode == 401 || connectCode == 407) {
    return "Proxy authentication failed (" + std::to_string(connectCode) + ")";
  }
  if (connectCode >= 300) return "Proxy refused the connection (" + std::to_string(connectCode) + ")";
  return curl_easy_strerror(result);
}
