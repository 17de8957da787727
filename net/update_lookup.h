// The exchange with the update service: where the current package lies and
// which version it holds.
#pragma once

#include <string>

// Asks the update service once. Returns 0 when it answered with code "0":
// packageUrl and productVersion are then replaced by the reply's "durl" and
// "newver" (empty when missing). Returns 1 otherwise and leaves both untouched.
int LookupUpdate(std::string& packageUrl, std::string& productVersion);
