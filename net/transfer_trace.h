// libcurl's verbose trace on standard error, with the credentials taken out.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

// The header block with the value of every Authorization and
// Proxy-Authorization line replaced by its scheme and "[redacted]"
// ("Proxy-Authorization: Basic [redacted]"); every other byte unchanged.
std::string RedactCredentials(std::string_view headers);

// libcurl debug function (CURLOPT_DEBUGFUNCTION): writes what libcurl's own
// verbose trace writes ("* " text, "> " headers sent, "< " headers received,
// no data) to standard error, with the headers passed through
// RedactCredentials. Always returns 0.
int TraceWithoutCredentials(CURL* handle, curl_infotype type, char* data, size_t size, void* unused);
