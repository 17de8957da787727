// Control client of the local stand-ins (tests/standins/standins.py): sets how
// each service path answers and reads back the requests the services received.
// Every call fails the current test (ADD_FAILURE) when the control port does
// not answer as expected.
#pragma once

#include <string>

namespace standins {

// How one path of a service answers until the next Reset().
struct Route {
  int status = 200;
  std::string body;          // response body, unless file is set
  std::string file;          // host path of a file to serve instead of body
  std::string contentType = "text/plain";
  double delaySeconds = 0;   // wait before answering
  int bytesPerSecond = 0;    // trickle the body at this rate (0: full speed)
  bool noLength = false;     // no Content-Length; the connection closes at the end
  long long dropAfter = -1;  // announce the whole length, send this many bytes, cut
  // Announce the whole length, send this many bytes, then send nothing more
  // until the client gives up (the stand-in waits at most 150 s).
  long long stallAfter = -1;
  std::string location;      // Location header (redirects)
  // Validators sent with a 200 or 206 reply; empty: not sent.
  std::string etag;          // the whole header value, quotes included: "\"v1\"", "W/\"v1\""
  std::string lastModified;  // an HTTP date
  // How a GET with "Range: bytes=N-" is answered: "" ignores it (200, whole
  // body); "honour" answers 206 with Content-Range when there is no If-Range
  // or it equals etag or lastModified (else 200, whole body), 416 beyond the
  // end; "bare" as "honour", but a 206 carries neither validator;
  // "wrong_start" answers every range with a 206 of the whole body
  // (Content-Range from byte 0). dropAfter and stallAfter count the bytes of
  // the part a reply carries.
  std::string ranges;
};

// Services are "update", "report", "download" and "web".
void Reset();  // default routes, all services up, records cleared
// Sets how path answers from now on, and forgets its ThenRoute queue.
void SetRoute(const std::string& service, const std::string& path, const Route& route);
// route answers once the path's current route has answered one request;
// several queue up in the order given.
void ThenRoute(const std::string& service, const std::string& path, const Route& route);
void Down(const std::string& service);  // connections are refused
void Up(const std::string& service);
// kind: "good", "other_ca" (issued by a CA nobody trusts), "other_host"
// (issued by the test CA for another host name).
void SetCert(const std::string& service, const std::string& kind);
// Limits the TLS versions the service accepts ("1.2", "1.3" or empty).
void SetTls(const std::string& service, const std::string& min, const std::string& max);

int RequestCount(const std::string& service, const std::string& path);
// Body of the index-th request to that path; a negative index counts from the end.
std::string RequestBody(const std::string& service, const std::string& path, int index);
// Method of that request ("GET", "POST").
std::string RequestMethod(const std::string& service, const std::string& path, int index);
// The status the stand-in answered that request with (0 before it answered).
int RequestAnswer(const std::string& service, const std::string& path, int index);
// A header of that request; empty when it was not sent.
std::string RequestHeader(const std::string& service, const std::string& path, int index,
                          const std::string& name);

// "https://HOST" of a service, as the installer was built to reach it.
std::string BaseUrl(const std::string& service);

}  // namespace standins
