// Resuming a download whose connection broke: what a reply says about the
// body it carries, whether a reply to a request for the rest continues what
// already arrived, how often and after which pauses a download asks again,
// and the percent of the whole body across its requests.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/progress_sink.h"

// How often one download asks for the rest after its transfer broke.
inline constexpr int kResumeAttempts = 3;

// The pause before resume attempt (0-based): 1000, 2000, 4000 ms.
unsigned ResumePauseMs(int attempt);

// True for the failures of a line that broke or went quiet (the connection
// was cut, reset, timed out, could not be made again), after which asking
// again may succeed. A refused certificate, a redirect limit or a write error
// are no such failure.
bool IsBrokenTransfer(CURLcode result);

// What the headers of one reply say about its body. Filled line by line from
// libcurl's header function, which hands over every reply of a transfer:
// proxy CONNECT answers, 1xx, redirects and the final one.
struct ReplyHeaders {
  long status = 0;                 // 0 until a status line came
  std::string etag;                // the header's value as sent, quotes included
  std::string lastModified;
  std::string contentRange;
  int64_t contentLength = -1;      // -1: not announced (or not a number)

  // Takes one header line as libcurl hands it (with its line end). A status
  // line starts a new reply and forgets the previous one's headers.
  void Take(std::string_view line);
};

// The value for If-Range that lets a request for the rest continue this
// reply's body: its ETag when that is strong, else its Last-Modified; empty
// when it has neither (then the body cannot be continued safely: a weak ETag
// may not be used for a range, and without a validator a changed file would
// be spliced onto the old part).
std::string ResumeValidator(const ReplyHeaders& reply);

// A Content-Range "bytes FIRST-LAST/TOTAL"; total -1 for "*".
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t total = -1;
};
// Parses a 206's Content-Range; nullopt for any other form ("bytes */N", a
// unit other than bytes, LAST before FIRST, LAST at or past a known TOTAL).
std::optional<ContentRange> ParseContentRange(std::string_view value);

// Where a request for the rest of a body starts.
struct ResumePoint {
  int64_t offset = 0;      // bytes kept; 0: the request asks for the whole body
  int64_t total = -1;      // the whole body's length, -1 when unknown
  std::string validator;   // what If-Range carries
  // Where the request goes: the place that sent the part, after the
  // redirects that led there (the first URL may name another server, or
  // answer for another body by now).
  std::string url;
};

// What a download does with the body of a reply.
enum class ReplyUse {
  Write,   // the whole body, from the file's start (what arrived before goes)
  Append,  // the rest, behind what arrived
  Refuse,  // nothing: the request fails
};

// The use of a final reply to a request that started at from. A request for
// the whole body (offset 0) writes whatever comes, as any download does. A
// request for the rest appends a 206 only when its Content-Range starts at
// the offset and runs to the end of the same whole body, its
// Content-Length (when sent) is that part's, and, when the validator is an
// ETag, it carries that same ETag (a part without one may belong to any
// version of the body); it writes a 200 (the server sends
// the whole body: it ignored the range, or the body changed); and it
// refuses every other reply, which would otherwise replace or corrupt the
// part that arrived.
ReplyUse JudgeReply(const ReplyHeaders& reply, const ResumePoint& from);

// The failure text of a refused reply: "Resuming the download failed (HTTP
// N)", with the Content-Range of a 206 that did not fit.
std::string RefusedReplyText(const ReplyHeaders& reply);

// The percent of the whole body over the requests of one download. Never
// hands the sink a percent below one it handed before, so a download that
// starts over holds the bar where it was until it catches up.
class DownloadPercent {
 public:
  explicit DownloadPercent(ProgressSink sink) : sink_(sink) {}

  // libcurl's counts of the current request, which started at from, with
  // the headers of its reply so far: a reply that continues the part
  // (ReplyUse::Append) counts (offset + now) of (offset + total), one that
  // brings the whole body now of total, and one that is refused nothing.
  // total 0 (the length not yet known) reports nothing.
  void Report(const ReplyHeaders& reply, const ResumePoint& from, double total, double now);

 private:
  // The sink that OnDownloadProgress is given: keeps the caller's sink
  // from going backwards.
  static void Forward(void* self, int percent);

  ProgressSink sink_;
  int highest_ = -1;  // the highest percent handed on
};
