#include "system/text_conversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// The tests' Wine prefix runs with the ANSI code page 1252.
class TextConversion : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetACP(), 1252u); }
};

TEST_F(TextConversion, AnsiToWideConvertsTheWholeText) {
  EXPECT_EQ(AnsiToWide(""), L"");
  EXPECT_EQ(AnsiToWide("C:\\Caf\xe9\\Marrowtide"), L"C:\\Caf\u00e9\\Marrowtide");
  // The length bounds the conversion, not a terminator.
  EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

// A name shown in a report is never turned into another path: characters the
// code page lacks become '?', not their best-fit look-alikes '.' and '\\'.
TEST_F(TextConversion, WideToAnsiNeverMapsLookAlikes) {
  EXPECT_EQ(WideToAnsi(L""), "");
  EXPECT_EQ(WideToAnsi(L"C:\\Caf\u00e9\\Marrowtide"), "C:\\Caf\xe9\\Marrowtide");
  EXPECT_EQ(WideToAnsi(L"\uFF0E\uFF0E\uFF3C\u2216x"), "????x");
  EXPECT_EQ(WideToAnsi(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

TEST_F(TextConversion, ConvertsWhatTheCodePageHolds) {
  struct Case {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"", ""},
      {"C:\\Program Files (x86)", "C:\\Program Files (x86)"},
      {"D:\\Donn\xc3\xa9" "es\\\xc3\x89t\xc3\xa9", "D:\\Donn\xe9" "es\\\xc9t\xe9"},
      {"C:\\Caf\xc3\xa9 \xe2\x82\xac", "C:\\Caf\xe9 \x80"},  // the euro sign is 0x80 in 1252
  };
  for (const Case& c : cases) {
    std::string ansi = "unchanged";
    ASSERT_EQ(Utf8ToAnsi(c.utf8, ansi), 0u) << c.utf8;
    EXPECT_EQ(ansi, c.ansi);
    EXPECT_EQ(AnsiToUtf8(ansi), c.utf8);
  }
}

TEST_F(TextConversion, RefusesWhatWouldBecomeAnotherPath) {
  const char* cases[] = {
      "C:\\\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf",  // Japanese: no form in 1252
      "C:\\\xc4\x80pps",                            // A with macron: best fit would make it "A"
      "C:\\bad\xff" "utf8",                         // not UTF-8
      "C:\\\xe4\xb8\xad\\x",                        // Chinese
  };
  for (const char* utf8 : cases) {
    std::string ansi = "unchanged";
    EXPECT_EQ(Utf8ToAnsi(utf8, ansi), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << utf8;
    EXPECT_EQ(ansi, "unchanged");
  }
}

TEST_F(TextConversion, Utf8AndWideRoundTrip) {
  struct Case {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"INSTALLIEREN", L"INSTALLIEREN"},
      {"Parcourir\xe2\x80\xa6", L"Parcourir\u2026"},
      {"\xe4\xb8\xad\xe6\x96\x87", L"\u4e2d\u6587"},
      {"\xf0\x9f\x98\x80", L"\xd83d\xde00"},  // outside the basic plane: a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
  }
  // Not UTF-8: the broken byte is shown as the replacement character, the rest kept.
  EXPECT_EQ(Utf8ToWide("a\xff" "b"), L"a\ufffd" L"b");
}

TEST_F(TextConversion, AsciiLowerFoldsOnlyTheLettersAToZ) {
  EXPECT_EQ(AsciiLower(""), "");
  EXPECT_EQ(AsciiLower("MarrowTide.EXE @[`{"), "marrowtide.exe @[`{");
  // Bytes of a multi-byte code page or of UTF-8 are never letters to fold:
  // 0xC9 (\xc9 in 1252) stays, as do the GBK bytes of the shortcut's text.
  EXPECT_EQ(AsciiLower("\xc9T\xc9" "\xC3\xE8\xCA\xF6"), "\xc9t\xc9" "\xC3\xE8\xCA\xF6");
}

}  // namespace
