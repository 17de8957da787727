#include "net/transfer_trace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RedactCredentialsTest, TakesOutTheValueOfEveryLoginHeaderOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Proxy-Authorization: Basic bWFycm93dGlkZTpzM2NyZXQ=\r\n", "Proxy-Authorization: Basic [redacted]\r\n"},
      {"Authorization: Bearer abc.def.ghi\r\n", "Authorization: Bearer [redacted]\r\n"},
      {"proxy-authorization: NTLM TlRMTVNTUAADAAAAGAAYAEAAAAA=\n", "proxy-authorization: NTLM [redacted]\n"},
      {"Authorization:Negotiate YIIGhgYGKwYBBQUCoIIGejCCBnag\r\n", "Authorization: Negotiate [redacted]\r\n"},
      {"Proxy-Authorization : Basic eDp5\r\n", "Proxy-Authorization : Basic [redacted]\r\n"},
      {"Authorization: lonesecret\r\n", "Authorization: [redacted]\r\n"},  // a lone token may be the secret
      {"Proxy-Authorization: Basic eDp5", "Proxy-Authorization: Basic [redacted]"},  // no line end
      {"X-Authorization: keep\r\nAuthorization-Info: keep\r\n", "X-Authorization: keep\r\nAuthorization-Info: keep\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactCredentials(c.in), c.out);
  }
}

TEST(RedactCredentialsTest, KeepsTheRestOfABlockByteForByte) {
  const std::string block =
      "CONNECT 127.0.0.1:18583 HTTP/1.1\r\n"
      "Host: 127.0.0.1:18583\r\n"
      "Proxy-Authorization: Basic bWFycm93dGlkZTpzM2NyZXQ=\r\n"
      "Proxy-Connection: Keep-Alive\r\n"
      "\r\n";
  const std::string expected =
      "CONNECT 127.0.0.1:18583 HTTP/1.1\r\n"
      "Host: 127.0.0.1:18583\r\n"
      "Proxy-Authorization: Basic [redacted]\r\n"
      "Proxy-Connection: Keep-Alive\r\n"
      "\r\n";
  EXPECT_EQ(RedactCredentials(block), expected);
}

TEST(TraceWithoutCredentialsTest, WritesWhatLibcurlsTraceWritesWithoutTheSecrets) {
  std::string text = "Connected to 127.0.0.1\n";
  std::string sent = "CONNECT h:1 HTTP/1.1\r\nProxy-Authorization: Basic c2VjcmV0\r\n\r\n";
  std::string received = "HTTP/1.1 200 OK\r\n";
  std::string body = "body bytes Proxy-Authorization: Basic c2VjcmV0";

  testing::internal::CaptureStderr();
  EXPECT_EQ(TraceWithoutCredentials(nullptr, CURLINFO_TEXT, text.data(), text.size(), nullptr), 0);
  EXPECT_EQ(TraceWithoutCredentials(nullptr, CURLINFO_HEADER_OUT, sent.data(), sent.size(), nullptr), 0);
  EXPECT_EQ(TraceWithoutCredentials(nullptr, CURLINFO_HEADER_IN, received.data(), received.size(), nullptr), 0);
  EXPECT_EQ(TraceWithoutCredentials(nullptr, CURLINFO_DATA_IN, body.data(), body.size(), nullptr), 0);
  EXPECT_EQ(TraceWithoutCredentials(nullptr, CURLINFO_SSL_DATA_OUT, body.data(), body.size(), nullptr), 0);
  std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(printed,
            "* Connected to 127.0.0.1\n"
            "> CONNECT h:1 HTTP/1.1\r\nProxy-Authorization: Basic [redacted]\r\n\r\n"
            "< HTTP/1.1 200 OK\r\n");
}

}  // namespace
