#include "net/curl_easy.h"

CurlGlobalInit::CurlGlobalInit() {
  // A failure here shows up as the first transfer's failure.
  curl_global_init(CURL_GLOBAL_ALL);
}

CurlGlobalInit::~CurlGlobalInit() { curl_global_cleanup(); }

void CurlGlobalInit::Ensure() { static CurlGlobalInit global; }

CurlEasy::CurlEasy() : handle_((CurlGlobalInit::Ensure(), curl_easy_init())) {
  if (!handle_) result_ = CURLE_BAD_FUNCTION_ARGUMENT;
}

CurlEasy::~CurlEasy() {
  // The handle goes first: it may still point at the header list.
  if (handle_) curl_easy_cleanup(handle_);
  if (headers_) curl_slist_free_all(headers_);
}

void CurlEasy::AppendHeader(const char* line) {
  if (result_ != CURLE_OK) return;
  curl_slist* extended = curl_slist_append(headers_, line);
  if (!extended) {
    result_ = CURLE_OUT_OF_MEMORY;  // the list built so far stays owned
    return;
  }
  headers_ = extended;
}

void CurlEasy::UseHeaders() {
  if (headers_) Set(CURLOPT_HTTPHEADER, headers_);
}

CURLcode CurlEasy::Perform() {
  if (result_ != CURLE_OK) return result_;
  return curl_easy_perform(handle_);
}
