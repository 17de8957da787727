#include "net/transfer_security.h"

#include "build_settings.h"

void RequireVerifiedHttps(CurlEasy& easy, const std::string& caFile) {
  // Whoever could answer in place of a service could otherwise choose the code
  // that the installer downloads and runs; a redirect must not step around it.
  easy.Set(CURLOPT_PROTOCOLS_STR, "https");
  easy.Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  easy.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  easy.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) {
    easy.Set(CURLOPT_CAINFO, caFile.c_str());
  } else if (sizeof(build_settings::kCaBundlePem) > 1) {
    // libcurl copies the blob, so the constant is never handed out writable.
    curl_blob bundle{const_cast<char*>(build_settings::kCaBundlePem), sizeof(build_settings::kCaBundlePem) - 1,
                     CURL_BLOB_COPY};
    easy.Set(CURLOPT_CAINFO_BLOB, &bundle);
  } else {
    easy.Set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
}
