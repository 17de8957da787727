#include "net/curl_easy.h"

#include <gtest/gtest.h>

#include "tests/support/standins_client.h"

namespace {

TEST(CurlEasyTest, RefusedOptionFailsTheTransferWithItsCodeAndSendsNothing) {
  standins::Reset();
  std::string url = standins::BaseUrl("report") + "/install_start";
  CurlEasy easy;
  easy.Set(CURLOPT_URL, url.c_str());
  easy.Set(CURLOPT_TIMEOUT, -1L);  // libcurl refuses a negative limit
  // Skipped, since an earlier option already failed.
  easy.Set(CURLOPT_VERBOSE, 1L);

  EXPECT_EQ(easy.Perform(), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(standins::RequestCount("report", "/install_start"), 0);
}

}  // namespace
