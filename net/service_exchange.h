// What the exchanges with the vendor's two services (the update service and
// the reporting service) share: the product key that leads every request
// body, the form post with its limits, and the marker-based reading of the
// replies.
#pragma once

#include <cstdint>
#include <string>

// Leads the body of every request to either service.
inline constexpr char kServiceProductKey[] = "soft=marrowtide";

// Posts the length bytes of body to url as a form (libcurl's default content
// type), with 10 seconds for connecting and 10 for the whole exchange.
// Returns the reply's body as a text of at most ResponseBuffer::kCapacity
// bytes; empty when the transfer failed.
std::string PostToService(const std::string& url, const char* body, int32_t length);

// The bytes between the first occurrence of start (searched up to the first
// NUL of text) and the next occurrence of end behind it; empty when either
// marker is missing.
std::string ExtractBetween(const std::string& text, const std::string& start, const std::string& end);

// The success rule of every service reply: the text between {"code": and the
// next comma is exactly "0".
bool IsSuccessReply(const std::string& reply);
