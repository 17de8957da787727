// Names nobody can guess: letters drawn from the system's cryptographic
// generator, for files that another program must not be able to predict and
// put in place first.
#pragma once

#include <string>

// length characters from the 63-letter alphabet that RandomString uses
// (a-z A-Z 0-9 0), each drawn uniformly from the system's cryptographic
// generator (RtlGenRandom). False, text unspecified, when the generator fails.
bool SecureRandomString(int length, std::string& text);
