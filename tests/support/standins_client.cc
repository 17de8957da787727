#include "tests/support/standins_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

#include "build_settings.h"

namespace standins {
namespace {

// Lets unique_ptr free the easy handle on every return path of Call.
struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// libcurl write callback: appends each chunk to the std::string given as CURLOPT_WRITEDATA.
// Returning the full size*count tells libcurl the chunk was taken; any other value would abort the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

// Percent-escapes byte by byte and keeps letters, digits, '-', '_', '.', '~' and '/' as they are,
// so "a b&c" becomes "a%20b%26c" and a path such as /x/y goes into the query unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  static const char kHex[] = "0123456789ABCDEF";
  // Iterating as unsigned char keeps bytes above 127 valid for isalnum and gives two hex digits:
  // 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One control request; returns the body, fails the test on any other status than 200.
std::string Call(const char* method, const std::string& pathAndQuery, const std::string& body = "",
                 long* statusOut = nullptr) {
  std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
  std::string url = "http://127.0.0.1:" + std::to_string(MARROWTIDE_STANDIN_CONTROL_PORT) + pathAndQuery;
  std::string reply;
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  // An empty proxy string makes libcurl use no proxy, even one named in the environment, so
  // control requests go straight to the loopback port.
  curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &reply);
  // Caps the whole request, connection and transfer together, at 30 seconds.
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 30L);
  if (std::string(method) == "POST") {
    curl_easy_setopt(h.get(), CURLOPT_POST, 1L);
    // The size is set before COPYPOSTFIELDS so that libcurl copies exactly body.size() bytes,
    // including any zero bytes. It keeps its own copy, so body need not outlive the call.
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  CURLcode rc = curl_easy_perform(h.get());
  long status = 0;
  // status stays 0 when no response arrived at all.
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  // With statusOut the caller judges the outcome, and no failure is added, not even on a transport
  // error.
  if (statusOut) {
    *statusOut = status;
  } else if (rc != CURLE_OK || status != 200) {
    ADD_FAILURE() << "stand-ins control " << method << " " << pathAndQuery << ": "
                  << curl_easy_strerror(rc) << ", status " << status << ", " << reply;
  }
  return reply;
}

std::string Select(const std::string& service, const std::string& path) {
  return "service=" + Escape(service) + "&path=" + Escape(path);
}

void PostRoute(const std::string& service, const std::string& path, const Route& r, bool then) {
  std::string q = "/route?" + Select(service, path) + "&status=" + std::to_string(r.status) +
                  "&content_type=" + Escape(r.contentType) + "&delay=" + std::to_string(r.delaySeconds) +
                  "&rate=" + std::to_string(r.bytesPerSecond) + "&nolength=" + (r.noLength ? "1" : "0") +
                  "&drop_after=" + std::to_string(r.dropAfter) + "&stall_after=" + std::to_string(r.stallAfter);
  // Text fields are sent only when non-empty. The route's body travels as the POST body, not in
  // the query.
  if (!r.file.empty()) q += "&file=" + Escape(r.file);
  if (!r.location.empty()) q += "&location=" + Escape(r.location);
  if (!r.etag.empty()) q += "&etag=" + Escape(r.etag);
  if (!r.lastModified.empty()) q += "&last_modified=" + Escape(r.lastModified);
  if (!r.ranges.empty()) q += "&ranges=" + Escape(r.ranges);
  if (then) q += "&then=1";
  Call("POST", q, r.body);
}

}  // namespace

void Reset() { Call("POST", "/reset"); }

void SetRoute(const std::string& service, const std::string& path, const Route& r) {
  PostRoute(service, path, r, false);
}

void ThenRoute(const std::string& service, const std::string& path, const Route& r) {
  PostRoute(service, path, r, true);
}

void Down(const std::string& service) { Call("POST", "/down?service=" + Escape(service)); }
void Up(const std::string& service) { Call("POST", "/up?service=" + Escape(service)); }

void SetCert(const std::string& service, const std::string& kind) {
  Call("POST", "/cert?service=" + Escape(service) + "&kind=" + Escape(kind));
}

void SetTls(const std::string& service, const std::string& min, const std::string& max) {
  Call("POST", "/tls?service=" + Escape(service) + "&min=" + Escape(min) + "&max=" + Escape(max));
}

int RequestCount(const std::string& service, const std::string& path) {
  // The leading "0" makes an empty reply read as 0 instead of making stoi throw. A reply of "12"
  // reads as "012", which is 12.
  return std::stoi("0" + Call("GET", "/requests/count?" + Select(service, path)));
}

std::string RequestBody(const std::string& service, const std::string& path, int index) {
  return Call("GET", "/requests/body?" + Select(service, path) + "&index=" + std::to_string(index));
}

std::string RequestMethod(const std::string& service, const std::string& path, int index) {
  return Call("GET", "/requests/method?" + Select(service, path) + "&index=" + std::to_string(index));
}

int RequestAnswer(const std::string& service, const std::string& path, int index) {
  const std::string answered =
      Call("GET", "/requests/answer?" + Select(service, path) + "&index=" + std::to_string(index));
  return answered == "None" || answered.empty() ? 0 : std::stoi(answered);
}

std::string RequestHeader(const std::string& service, const std::string& path, int index,
                          const std::string& name) {
  long status = 0;
  std::string value = Call("GET",
                           "/requests/header?" + Select(service, path) + "&index=" + std::to_string(index) +
                               "&name=" + Escape(name),
                           "", &status);
  // Any status but 200 yields an empty string, and no failure is added.
  return status == 200 ? value : std::string();
}

std::string BaseUrl(const std::string& service) {
  // Every name other than update, report and download, a misspelt one included, falls through to
  // the web host.
  const char* host = service == "update"     ? build_settings::kUpdateHost
                     : service == "report"   ? build_settings::kReportHost
                     : service == "download" ? build_settings::kDownloadHost
                                             : build_settings::kWebHost;
  return std::string("https://") + host;
}

}  // namespace standins
