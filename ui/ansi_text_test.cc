#include "ui/ansi_text.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The tests' Wine prefix runs with the ANSI code page 1252.
class AnsiTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetACP(), 1252u); }
};

TEST_F(AnsiTextTest, ConvertsWhatTheCodePageHolds) {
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
    ASSERT_TRUE(Utf8ToAnsi(c.utf8, ansi)) << c.utf8;
    EXPECT_EQ(ansi, c.ansi);
    EXPECT_EQ(AnsiToUtf8(ansi), c.utf8);
  }
}

TEST_F(AnsiTextTest, RefusesWhatWouldBecomeAnotherPath) {
  const char* cases[] = {
      "C:\\\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf",  // Japanese: no form in 1252
      "C:\\\xc4\x80pps",                            // A with macron: best fit would make it "A"
      "C:\\bad\xff" "utf8",                         // not UTF-8
      "C:\\\xe4\xb8\xad\\x",                        // Chinese
  };
  for (const char* utf8 : cases) {
    std::string ansi = "unchanged";
    EXPECT_FALSE(Utf8ToAnsi(utf8, ansi)) << utf8;
    EXPECT_EQ(ansi, "unchanged");
  }
}

}  // namespace
