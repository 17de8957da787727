// The exchange with the update service: where the current package lies and
// which version it holds; and the marker-based reading of service replies.
#pragma once

#include <string>

// Asks the update service once. Returns 0 when it answered with code "0":
// packageUrl and productVersion are then replaced by the reply's "durl" and
// "newver" (empty when missing). Returns 1 otherwise and leaves both untouched.
int LookupUpdate(std::string& packageUrl, std::string& productVersion);

// The bytes between the first occurrence of start (searched up to the first
// NUL of text) and the next occurrence of end behind it; empty when either
// marker is missing.
std::string ExtractBetween(const std::string& text, const std::string& start, const std::string& end);

// The success rule of every service reply: the text between {"code": and the
// next comma is exactly "0".
bool IsSuccessReply(const std::string& reply);
