#include "net/download_resume.h"

#include <cctype>
#include <charconv>

#include "net/http_transfer.h"

namespace {

// The first pause; each later one doubles it.
constexpr unsigned kFirstResumePauseMs = 1000;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A whole text of decimal digits, no sign, no space.
std::optional<int64_t> Number(std::string_view text) {
  int64_t value = 0;
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

unsigned ResumePauseMs(int attempt) { return kFirstResumePauseMs << attempt; }

bool IsBrokenTransfer(CURLcode result) {
  switch (result) {
    case CURLE_PARTIAL_FILE:         // cut short of the announced length
    case CURLE_RECV_ERROR:           // reset while receiving
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:   // nothing arrived for the stall limit
    case CURLE_COULDNT_CONNECT:      // the line is still down
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:    // the handshake broke off
      return true;
    default:
      return false;
  }
}

void ReplyHeaders::Take(std::string_view line) {
  line = Trim(line);
  if (line.substr(0, 5) == "HTTP/") {
    *this = ReplyHeaders();
    size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view code = line.substr(space + 1, 3);
      status = Number(code).value_or(0);
    }
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = Trim(line.substr(0, colon));
  std::string_view value = Trim(line.substr(colon + 1));
  if (SameLetters(name, "ETag")) {
    etag.assign(value);
  } else if (SameLetters(name, "Last-Modified")) {
    lastModified.assign(value);
  } else if (SameLetters(name, "Content-Range")) {
    contentRange.assign(value);
  } else if (SameLetters(name, "Content-Length")) {
    contentLength = Number(value).value_or(-1);
  }
}

std::string ResumeValidator(const ReplyHeaders& reply) {
  // A strong entity tag is quoted; a weak one starts with W/ and may not
  // be used to join parts of a body.
  if (reply.etag.size() >= 2 && reply.etag.front() == '"' && reply.etag.back() == '"') return reply.etag;
  return reply.lastModified;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  value = Trim(value);
  if (value.size() < 6 || !SameLetters(value.substr(0, 6), "bytes ")) return std::nullopt;
  value = Trim(value.substr(6));
  size_t dash = value.find('-');
  size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  std::optional<int64_t> first = Number(value.substr(0, dash));
  std::optional<int64_t> last = Number(value.substr(dash + 1, slash - dash - 1));
  std::string_view totalText = value.substr(slash + 1);
  std::optional<int64_t> total = totalText == "*" ? std::optional<int64_t>(-1) : Number(totalText);
  if (!first || !last || !total || *last < *first) return std::nullopt;
  if (*total >= 0 && *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

ReplyUse JudgeReply(const ReplyHeaders& reply, const ResumePoint& from) {
  if (from.offset == 0) return ReplyUse::Write;
  if (reply.status == 200) return ReplyUse::Write;
  if (reply.status != 206) return ReplyUse::Refuse;
  std::optional<ContentRange> range = ParseContentRange(reply.contentRange);
  if (!range || range->first != from.offset) return ReplyUse::Refuse;
  if (range->total >= 0 && from.total >= 0 && range->total != from.total) return ReplyUse::Refuse;
  // Compared without adding to LAST: it may be the largest number there is
  // when the total is "*".
  const int64_t whole = from.total >= 0 ? from.total : range->total;
  if (whole >= 0 && range->last != whole - 1) return ReplyUse::Refuse;
  if (reply.contentLength >= 0 && reply.contentLength - 1 != range->last - range->first) return ReplyUse::Refuse;
  // If-Range should have made a changed body come whole, as a 200; a server
  // that sends a part of another version anyway, or a part without the
  // entity tag that was asked for, is not believed.
  const bool validatorIsETag = !from.validator.empty() && from.validator.front() == '"';
  if (validatorIsETag && reply.etag != from.validator) return ReplyUse::Refuse;
  return ReplyUse::Append;
}

std::string RefusedReplyText(const ReplyHeaders& reply) {
  std::string text = "Resuming the download failed (HTTP " + std::to_string(reply.status);
  if (reply.status == 206) text += ", " + (reply.contentRange.empty() ? std::string("no Content-Range") : reply.contentRange);
  return text + ")";
}

void DownloadPercent::Report(const ReplyHeaders& reply, const ResumePoint& from, double total, double now) {
  const ReplyUse use = JudgeReply(reply, from);
  // Until this request's length is known nothing is reported, the offset
  // included: offset over offset would read as 100 %.
  if (use == ReplyUse::Refuse || total <= 0) return;
  const double offset = use == ReplyUse::Append ? static_cast<double>(from.offset) : 0;
  ProgressSink forward{&Forward, this};
  OnDownloadProgress(&forward, total + offset, now + offset, 0, 0);
}

void DownloadPercent::Forward(void* self, int percent) {
  auto* progress = static_cast<DownloadPercent*>(self);
  if (percent < progress->highest_) return;
  progress->highest_ = percent;
  progress->sink_(percent);
}
