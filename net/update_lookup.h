// The exchange with the update service: where the current package lies and
// which version it holds.
#pragma once

#include <string>
#include <string_view>

// The longest version the update service may name: it goes into the
// machine's install record, which the next run reads back.
inline constexpr size_t kMaxVersionLength = 64;

// True for a version that may be recorded: at most kMaxVersionLength
// characters, each a digit, an ASCII letter, a dot or a dash.
bool IsRecordableVersion(std::string_view version);

// Asks the update service once. Returns 0 when it answered with code "0":
// packageUrl is then replaced by the reply's "durl" (empty when missing), and
// productVersion by its "newver" (empty when missing) when that is
// recordable; a version that is not leaves productVersion untouched, as a
// failed lookup does. Returns 1 otherwise and leaves both untouched.
int LookupUpdate(std::string& packageUrl, std::string& productVersion);
