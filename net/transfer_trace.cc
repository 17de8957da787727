#include "net/transfer_trace.h"

#include <cstdio>

#include "system/text_conversion.h"

namespace {

bool IsCredentialHeader(std::string_view name) {
  const std::string lower = AsciiLower(name);
  return lower == "authorization" || lower == "proxy-authorization";
}

// One header line without its line end.
std::string RedactLine(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (!IsCredentialHeader(name)) return std::string(line);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  // The scheme tells a reader what was tried; the rest is the secret (a
  // password in Basic, a crackable response in NTLM). A lone token may be
  // the secret itself.
  size_t space = value.find_first_of(" \t");
  std::string out(line.substr(0, colon + 1));
  out += " ";
  if (space != std::string_view::npos) {
    out.append(value.substr(0, space));
    out += " ";
  }
  out += "[redacted]";
  return out;
}

}  // namespace

std::string RedactCredentials(std::string_view headers) {
  std::string out;
  out.reserve(headers.size());
  while (!headers.empty()) {
    size_t end = headers.find('\n');
    size_t next = end == std::string_view::npos ? headers.size() : end + 1;
    size_t contentEnd = end == std::string_view::npos ? headers.size() : end;
    if (contentEnd > 0 && headers[contentEnd - 1] == '\r') --contentEnd;
    out += RedactLine(headers.substr(0, contentEnd));
    out.append(headers.substr(contentEnd, next - contentEnd));  // the line end as it was
    headers.remove_prefix(next);
  }
  return out;
}

int TraceWithoutCredentials(CURL* /*handle*/, curl_infotype type, char* data, size_t size, void* /*unused*/) {
  const char* prefix = nullptr;
  switch (type) {
    case CURLINFO_TEXT:
      prefix = "* ";
      break;
    case CURLINFO_HEADER_IN:
      prefix = "< ";
      break;
    case CURLINFO_HEADER_OUT:
      prefix = "> ";
      break;
    default:
      return 0;  // body and TLS data: libcurl's own trace leaves them out too
  }
  std::fputs(prefix, stderr);
  if (type == CURLINFO_TEXT) {
    std::fwrite(data, 1, size, stderr);
  } else {
    try {
      std::string redacted = RedactCredentials(std::string_view(data, size));
      std::fwrite(redacted.data(), 1, redacted.size(), stderr);
    } catch (...) {
      // Out of memory: the line is lost rather than written unredacted, and
      // nothing unwinds through libcurl.
    }
  }
  return 0;
}
