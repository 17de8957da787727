#include "system/secure_random.h"

#include <windows.h>
#include <ntsecapi.h>

DWORD SecureRandomString(int length, std::string& text) {
  // The alphabet of RandomString: the digit 0 stands both before 1 and after 9.
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890";
  constexpr unsigned kLetters = sizeof(kAlphabet) - 1;
  static_assert(kLetters == 63);
  // Bytes from 252 on are drawn again: 252 = 4 * 63, so every letter keeps
  // exactly four byte values and none is favoured.
  constexpr unsigned kUsable = 256 / kLetters * kLetters;
  text.clear();
  while (static_cast<int>(text.size()) < length) {
    unsigned char bytes[64];
    if (!RtlGenRandom(bytes, sizeof bytes)) return ERROR_GEN_FAILURE;
    for (unsigned char b : bytes) {
      if (b < kUsable && static_cast<int>(text.size()) < length) text += kAlphabet[b % kLetters];
    }
  }
  return ERROR_SUCCESS;
}
