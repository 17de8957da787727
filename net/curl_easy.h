// The owner of one libcurl easy handle, and libcurl's process-wide set-up.
#pragma once

#include <curl/curl.h>

#include <type_traits>

// One easy handle with its request-header list, for the length of one
// transfer. Non-copyable. The first option that libcurl refuses
// (or a missing handle) is remembered, and Perform then returns that code
// without transferring anything: a transfer never runs half-configured.
class CurlEasy {
 public:
  // curl_easy_init; without a handle every later call fails with
  // CURLE_BAD_FUNCTION_ARGUMENT.
  CurlEasy();
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  // curl_easy_setopt, skipped once an earlier option failed. Numeric options
  // take long, as libcurl's variadic setopt reads them.
  template <typename T>
  void Set(CURLoption option, T value) {
    static_assert(!std::is_integral_v<T> || std::is_same_v<T, long>, "numeric options take long");
    if (result_ == CURLE_OK) result_ = curl_easy_setopt(handle_, option, value);
  }

  // Appends one request-header line to the list handed over by UseHeaders.
  void AppendHeader(const char* line);
  // Sets CURLOPT_HTTPHEADER when at least one line was appended.
  void UseHeaders();

  // curl_easy_perform, or the first failure of the set-up.
  CURLcode Perform();

  // The handle, still owned by this object; null when curl_easy_init failed.
  CURL* unsafe_get() const { return handle_; }

 private:
  CURL* handle_;
  curl_slist* headers_ = nullptr;
  CURLcode result_ = CURLE_OK;
};

// libcurl's global state for the whole process: curl_global_init(CURL_GLOBAL_ALL)
// when the first CurlEasy is made, curl_global_cleanup at exit. Not during
// start-up: with the system's logins built in, the global set-up loads the
// security providers, and under Wine those load the host's TLS and Kerberos
// libraries; the wizard's first window need not wait for them.
class CurlGlobalInit {
 public:
  // Makes the one object on first use; thread-safe (a function-local static).
  static void Ensure();
  ~CurlGlobalInit();
  CurlGlobalInit(const CurlGlobalInit&) = delete;
  CurlGlobalInit& operator=(const CurlGlobalInit&) = delete;

 private:
  CurlGlobalInit();
};
