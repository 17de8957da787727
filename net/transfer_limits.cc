#include "net/transfer_limits.h"

#include <atomic>

namespace {
std::atomic<long> g_stallSeconds{kStallSeconds};
}  // namespace

void LimitTransfer(CurlEasy& easy) {
  // A redirect loop would otherwise be followed for ever (libcurl's default
  // is no limit), and a server that stops sending would hold the installer
  // until the connection died, which keep-alive may never notice.
  easy.Set(CURLOPT_MAXREDIRS, kMaxRedirects);
  easy.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  easy.Set(CURLOPT_LOW_SPEED_TIME, g_stallSeconds.load());
}

ScopedStallSecondsForTesting::ScopedStallSecondsForTesting(long seconds) : previous_(g_stallSeconds.exchange(seconds)) {}

ScopedStallSecondsForTesting::~ScopedStallSecondsForTesting() { g_stallSeconds.store(previous_); }
