#include "net/proxy_transfer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

void PrintTo(const CurlOption& o, std::ostream* os) {
  *os << "option " << static_cast<int>(o.option) << " = ";
  if (const long* n = std::get_if<long>(&o.value)) {
    *os << *n;
  } else {
    *os << '"' << std::get<std::string>(o.value) << '"';
  }
}

namespace {

// The options are what libcurl is told; that the proxies and logins then
// work is shown under Wine against real proxies (system_proxy_test.cc).
// Negotiate and NTLM cannot be shown there: Wine's SSPI needs Samba's
// ntlm_auth and a domain, and the test proxy speaks Basic only. What the
// transfer is told for them is shown here.
TEST(ProxyOptionsForTest, DirectHopClearsTheProxyAndEveryEnvironmentVariable) {
  const std::vector<CurlOption> expected = {
      {CURLOPT_PROXY, std::string()},
      {CURLOPT_NOPROXY, std::string()},
      {CURLOPT_HTTPPROXYTUNNEL, 0L},
  };
  EXPECT_EQ(ProxyOptionsFor(ProxyHop{}), expected);
}

TEST(ProxyOptionsForTest, ProxyWithoutLoginOffersNegotiateAndNtlmAsTheLoggedOnUser) {
  const std::vector<CurlOption> expected = {
      {CURLOPT_PROXY, std::string("http://proxy.corp:8080")},
      {CURLOPT_NOPROXY, std::string()},
      {CURLOPT_HTTPPROXYTUNNEL, 1L},
      {CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM)},
      {CURLOPT_PROXYUSERPWD, std::string(":")},  // the current user, through SSPI
  };
  EXPECT_EQ(ProxyOptionsFor(ProxyHop{"proxy.corp:8080", "", ""}), expected);
}

TEST(ProxyOptionsForTest, ProxyWithLoginAddsBasicWithThatLogin) {
  // Name and password go as they are, never through a URL (where ':' and '@'
  // would need escaping, and where a trace could show them).
  const std::vector<CurlOption> expected = {
      {CURLOPT_PROXY, std::string("http://[::1]:3128")},
      {CURLOPT_NOPROXY, std::string()},
      {CURLOPT_HTTPPROXYTUNNEL, 1L},
      {CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM | CURLAUTH_BASIC)},
      {CURLOPT_PROXYUSERNAME, std::string("CORP\\alice")},
      {CURLOPT_PROXYPASSWORD, std::string("p@ss:word")},
  };
  EXPECT_EQ(ProxyOptionsFor(ProxyHop{"[::1]:3128", "CORP\\alice", "p@ss:word"}), expected);
}

TEST(ProxyOptionsForTest, LibcurlAcceptsEveryOption) {
  // A scheme missing from the library (SSPI not built in, for one) would be
  // refused here, and the transfer would never run.
  for (const ProxyHop& hop : {ProxyHop{}, ProxyHop{"p:1", "", ""}, ProxyHop{"p:1", "u", "pw"}}) {
    CurlEasy easy;
    for (const CurlOption& option : ProxyOptionsFor(hop)) {
      CURLcode result = std::holds_alternative<long>(option.value)
                            ? curl_easy_setopt(easy.unsafe_get(), option.option, std::get<long>(option.value))
                            : curl_easy_setopt(easy.unsafe_get(), option.option,
                                               std::get<std::string>(option.value).c_str());
      EXPECT_EQ(result, CURLE_OK) << "option " << option.option;
    }
  }
}

TEST(ProxyOptionsForTest, LibraryHasTheSystemsLogins) {
  curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  EXPECT_TRUE(info->features & CURL_VERSION_SSPI);
  EXPECT_TRUE(info->features & CURL_VERSION_NTLM);
  EXPECT_TRUE(info->features & CURL_VERSION_SPNEGO);
}

TEST(TransferErrorTextTest, WithoutAProxyRefusalIsLibcurlsText) {
  CurlEasy easy;
  EXPECT_EQ(TransferErrorText(easy, CURLE_COULDNT_CONNECT), "Couldn't connect to server");
  EXPECT_EQ(TransferErrorText(easy, CURLE_PEER_FAILED_VERIFICATION),
            "SSL peer certificate or SSH remote key was not OK");
}

}  // namespace
