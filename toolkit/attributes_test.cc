/*
 * Checks the attribute parsers against skin values, including negative, partial and malformed
 * ones. Each failing case also checks that the output keeps what it held before. A final test
 * covers the markup parser's runs and its Strip.
 */
#include "toolkit/attributes.h"

#include <gtest/gtest.h>

#include "toolkit/markup.h"

namespace toolkit {
namespace {

TEST(AttributesTest, Colors) {
  struct Case {
    const char* text;
    bool ok;
    DWORD argb;
  };
  // Each case gives the text, whether it must parse, and the colour expected when it does.
  const Case cases[] = {
      {"#FF666666", true, 0xFF666666},  {"0xffffffff", true, 0xFFFFFFFF}, {"0xFF2C8FFF", true, 0xFF2C8FFF},
      {"FFF7F9FC", true, 0xFFF7F9FC},   {"#14C39D", true, 0xFF14C39D},    {"#000000", true, 0xFF000000},
      {"#00000000", true, 0x00000000},  {"#FFF", false, 0},                {"#GG000000", false, 0},
      {"0x1FF000000", false, 0},        {"", false, 0},                    {"red", false, 0},
  };
  for (const Case& c : cases) {
    // A value set beforehand: a failing parse must leave it as it is.
    DWORD argb = 0xDEADBEEF;
    EXPECT_EQ(ParseColor(c.text, &argb), c.ok) << c.text;
    EXPECT_EQ(argb, c.ok ? c.argb : 0xDEADBEEF) << c.text;
  }
}

TEST(AttributesTest, RectsSizesAndNumbers) {
  RECT rc{9, 9, 9, 9};
  ASSERT_TRUE(ParseRect("198,39,0,0", &rc));
  EXPECT_EQ(rc.left, 198);
  EXPECT_EQ(rc.top, 39);
  // Negative numbers pass through ParseInt's sign handling.
  ASSERT_TRUE(ParseRect("0,-10,0,0", &rc));  // negative text padding of the message dialogs
  EXPECT_EQ(rc.top, -10);
  ASSERT_TRUE(ParseRect("0,116", &rc));  // missing numbers are 0
  EXPECT_EQ(rc.top, 116);
  EXPECT_EQ(rc.right, 0);
  EXPECT_EQ(rc.bottom, 0);
  ASSERT_TRUE(ParseRect(" 1, 2 ,3,4 ", &rc));
  EXPECT_EQ(rc.bottom, 4);
  // Five values exceed the limit of four.
  EXPECT_FALSE(ParseRect("1,2,3,4,5", &rc));
  EXPECT_FALSE(ParseRect("1,,3,4", &rc));
  EXPECT_FALSE(ParseRect("a,b", &rc));
  // rc still holds " 1, 2 ,3,4 " from the last success, because the three failures wrote nothing.
  EXPECT_EQ(rc.bottom, 4);  // left untouched by the failures

  SIZE size{};
  ASSERT_TRUE(ParseSize("656,415", &size));
  EXPECT_EQ(size.cx, 656);
  EXPECT_EQ(size.cy, 415);
  EXPECT_FALSE(ParseSize("656", &size));

  int n = 0;
  EXPECT_TRUE(ParseInt("-12", &n));
  EXPECT_EQ(n, -12);
  EXPECT_FALSE(ParseInt("12px", &n));
  // Eleven digits exceed ParseInt's nine-digit limit.
  EXPECT_FALSE(ParseInt("99999999999", &n));
  bool b = false;
  EXPECT_TRUE(ParseBool("true", &b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(ParseBool("yes", &b));
}

TEST(AttributesTest, ImageDescriptions) {
  ImageDescription d;
  ASSERT_TRUE(ParseImageDescription("bg0.jpg", &d));
  EXPECT_EQ(d.file, "bg0.jpg");
  EXPECT_FALSE(d.hasDest);

  // No single quote in the text, so the whole trimmed name is the file.
  ASSERT_TRUE(ParseImageDescription("hide - 副本.png", &d));  // a bare name may hold blanks
  EXPECT_EQ(d.file, "hide - 副本.png");

  ASSERT_TRUE(ParseImageDescription("file='arrow_down.png' dest='137,7,144,13'", &d));
  EXPECT_EQ(d.file, "arrow_down.png");
  ASSERT_TRUE(d.hasDest);
  EXPECT_EQ(d.dest.left, 137);
  EXPECT_EQ(d.dest.bottom, 13);
  EXPECT_FALSE(d.hasSource);

  ASSERT_TRUE(ParseImageDescription("file='scroll.png' source='0,8,8,25' corner='5,5,5,5'", &d));
  EXPECT_EQ(d.file, "scroll.png");
  ASSERT_TRUE(d.hasSource);
  EXPECT_EQ(d.source.top, 8);
  EXPECT_EQ(d.source.bottom, 25);
  EXPECT_EQ(d.corner.left, 5);
  EXPECT_EQ(d.corner.bottom, 5);

  // Empty text succeeds and overwrites d with an empty description.
  ASSERT_TRUE(ParseImageDescription("", &d));
  EXPECT_TRUE(d.file.empty());

  ImageDescription untouched;
  untouched.file = "keep.png";
  // These fail on an unterminated quote, an unknown key and a missing file.
  EXPECT_FALSE(ParseImageDescription("file='a.png' dest='1,2", &untouched));
  EXPECT_FALSE(ParseImageDescription("file='a.png' fade='100'", &untouched));
  EXPECT_FALSE(ParseImageDescription("dest='1,2,3,4'", &untouched));  // no file
  EXPECT_EQ(untouched.file, "keep.png");
}

TEST(AttributesTest, AttributeListsOfDefaults) {
  std::vector<std::pair<std::string, std::string>> attrs;
  // The third value holds single quotes inside its double quotes and is kept whole.
  ASSERT_TRUE(ParseAttributeList(
      "width=\"8\" showbutton1=\"true\" thumbnormalimage=\"file='scroll.png' source='0,8,8,25' corner='5,5,5,5'\"",
      &attrs));
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs[0], std::make_pair(std::string("width"), std::string("8")));
  EXPECT_EQ(attrs[2].second, "file='scroll.png' source='0,8,8,25' corner='5,5,5,5'");
  // These fail on an unquoted value and a value with no closing quote; attrs keeps its three
  // earlier pairs.
  EXPECT_FALSE(ParseAttributeList("width=8", &attrs));
  EXPECT_FALSE(ParseAttributeList("width=\"8", &attrs));
  EXPECT_EQ(attrs.size(), 3u);
}

TEST(MarkupTest, RunsCarryTheirStyle) {
  // Five runs: plain text, a bold word, the single space between the tags, a coloured word, and
  // the text after <br>, which carries the line break.
  auto runs = markup::Parse(L"Voulez-vous <b>vraiment</b> <c #FF0000>quitter</c><br>?");
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, L"Voulez-vous ");
  EXPECT_FALSE(runs[0].bold);
  EXPECT_EQ(runs[1].text, L"vraiment");
  EXPECT_TRUE(runs[1].bold);
  EXPECT_EQ(runs[3].text, L"quitter");
  EXPECT_TRUE(runs[3].hasColor);
  // The six-digit colour of the tag comes out opaque, with alpha 0xFF.
  EXPECT_EQ(runs[3].color, 0xFFFF0000u);
  EXPECT_TRUE(runs[4].lineBreak);
  EXPECT_EQ(runs[4].text, L"?");

  // What is no tag of the markup stays text.
  EXPECT_EQ(markup::Strip(L"a < b <https://x> <b>c</b>"), L"a < b <https://x> c");
  EXPECT_EQ(markup::Parse(L"plain").size(), 1u);
}

}  // namespace
}  // namespace toolkit
