/*
 * Table-driven tests of SplitEntryPath and LinkStaysInside. Each row pairs an input with the
 * expected verdict, and for accepted entry paths also the names the path must split into. A
 * failure prints the input narrowed to char one character at a time, so non-ASCII rows print
 * garbled but still identify the row.
 */
#include "archive/entry_path.h"

#include <gtest/gtest.h>

namespace SevenZip {
namespace {

// One row for SplitEntryPath. parts is meaningful only for rows expected to be accepted; rejected
// rows leave it empty.
struct PathCase {
  const wchar_t* stored;
  bool accepted;
  std::vector<std::wstring> parts;  // when accepted
};

TEST(EntryPath, KeepsEveryNameUnderTheOutputFolder) {
  const PathCase cases[] = {
      {L"Marrowtide.exe", true, {L"Marrowtide.exe"}},
      {L"a/b/c.dll", true, {L"a", L"b", L"c.dll"}},
      {L"a\\b\\c.dll", true, {L"a", L"b", L"c.dll"}},
      {L"./a//b/./c", true, {L"a", L"b", L"c"}},
      {L"dir/", true, {L"dir"}},
      {L"..hidden", true, {L"..hidden"}},
      {L"x..y/z.", true, {L"x..y", L"z."}},
      {L"console.log", true, {L"console.log"}},
      {L"COM10", true, {L"COM10"}},
      {L"COM0", true, {L"COM0"}},
      // Best-fit look-alikes of '.' and '\\' are ordinary letters of a name:
      // the kit writes with the wide functions, which keep them.
      {L"\uFF0E\uFF0E\uFF3C\uFF0E\uFF0E\uFF3Cx", true, {L"\uFF0E\uFF0E\uFF3C\uFF0E\uFF0E\uFF3Cx"}},
      {L"a/\uFF0E\uFF0E\u2216b", true, {L"a", L"\uFF0E\uFF0E\u2216b"}},
      {L"../x", false, {}},
      {L"a/../../x", false, {}},
      {L"a/..", false, {}},
      {L"..\\x", false, {}},
      {L"a\\..\\..\\x", false, {}},
      {L"/abs", false, {}},
      {L"\\abs", false, {}},
      {L"\\\\server\\share\\x", false, {}},
      {L"C:/x", false, {}},
      {L"C:x", false, {}},
      {L"C:\\x", false, {}},
      {L"file.txt:stream", false, {}},
      {L"a/.../x", false, {}},
      {L"a/.. /x", false, {}},
      {L"a/. ./x", false, {}},
      {L"NUL", false, {}},
      {L"a/con.txt", false, {}},
      {L"Lpt1", false, {}},
      {L"COM9.log", false, {}},
      // Superscript digits name the same devices as 1, 2 and 3.
      {L"COM\u00B9", false, {}},
      {L"com\u00B2.txt", false, {}},
      {L"a/COM\u00B3", false, {}},
      {L"LPT\u00B9", false, {}},
      {L"lpt\u00B2 .log", false, {}},
      {L"LPT\u00B3", false, {}},
      {L"a/b?c", false, {}},
      {L"a\x01", false, {}},
      {L"", false, {}},
  };
  for (const PathCase& c : cases) {
    std::vector<std::wstring> parts;
    bool accepted = SplitEntryPath(c.stored, parts);
    EXPECT_EQ(accepted, c.accepted) << std::string(c.stored, c.stored + wcslen(c.stored));
    // Parts are unspecified after a rejection, so they are compared only when both the row and the
    // result say accepted.
    if (accepted && c.accepted) {
      EXPECT_EQ(parts, c.parts);
    }
  }
}

// link lists the names under the output folder with the link's own name last, so the folder
// holding it sits at depth link.size() - 1.
struct LinkCase {
  std::vector<std::wstring> link;
  const wchar_t* target;
  bool inside;
};

TEST(EntryPath, LinkTargetMustStayInside) {
  // Worked row: the link d/link starts at depth 1, and ../x/../y moves it to 0, 1, 0, 1 without
  // going below 0, so it stays inside. With ../.. the depth reaches -1, so that row is refused.
  const LinkCase cases[] = {
      {{L"link"}, L"a/b", true},
      {{L"link"}, L".", true},
      {{L"d", L"link"}, L"..", true},
      {{L"d", L"link"}, L"../x/../y", true},
      {{L"link"}, L"..", false},
      {{L"d", L"link"}, L"../..", false},
      {{L"d", L"link"}, L"..\\..\\x", false},
      {{L"link"}, L"a/../../x", false},
      {{L"link"}, L"/etc", false},
      {{L"link"}, L"\\x", false},
      {{L"link"}, L"C:/", false},
      {{L"link"}, L"C:x", false},
      {{L"link"}, L"", false},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(LinkStaysInside(c.link, c.target), c.inside) << std::string(c.target, c.target + wcslen(c.target));
  }
}

}  // namespace
}  // namespace SevenZip
