// The TLS and protocol settings that every transfer of the installer shares.
#pragma once

#include <string>

#include "net/curl_easy.h"

// https only, redirects included; the server's certificate and host name are
// verified. Trust anchors: caFile when not empty, else the bundle embedded at
// build time when there is one, else the Windows certificate store.
void RequireVerifiedHttps(CurlEasy& easy, const std::string& caFile);
