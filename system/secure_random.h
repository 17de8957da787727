// Names nobody can guess: letters drawn from the system's cryptographic
// generator, for files that another program must not be able to predict and
// put in place first.
#pragma once

#include <windows.h>

#include <string>

// length characters from the 63-letter alphabet that RandomString uses
// (a-z A-Z 0-9 0), each drawn uniformly from the system's cryptographic
// generator (RtlGenRandom). 0, or ERROR_GEN_FAILURE (text unspecified) when
// the generator fails.
DWORD SecureRandomString(int length, std::string& text);
