// The bounds that keep every transfer of the installer from running forever:
// a few redirects at most, and no transfer that receives nothing for a minute.
#pragma once

#include "net/curl_easy.h"

// Redirects a transfer follows before it fails with CURLE_TOO_MANY_REDIRECTS.
inline constexpr long kMaxRedirects = 5;
// A transfer that moves less than 1 byte per second for this long fails with
// CURLE_OPERATION_TIMEDOUT ("Timeout was reached"), waiting for the first
// byte of the reply included.
inline constexpr long kStallSeconds = 60;

// Sets the redirect limit and the stall limit on the handle.
void LimitTransfer(CurlEasy& easy);

// Shortens the stall limit for the transfers started while it lives, and
// restores the previous limit when it goes out of scope. For tests only.
class ScopedStallSecondsForTesting {
 public:
  explicit ScopedStallSecondsForTesting(long seconds);
  ~ScopedStallSecondsForTesting();
  ScopedStallSecondsForTesting(const ScopedStallSecondsForTesting&) = delete;
  ScopedStallSecondsForTesting& operator=(const ScopedStallSecondsForTesting&) = delete;

 private:
  long previous_;
};
