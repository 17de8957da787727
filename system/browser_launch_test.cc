#include "system/browser_launch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "system/desktop_shell.h"
#include "system/scoped_handle.h"
#include "system/testing/recording_shell.h"
#include "system/testing/test_programs.h"
#include "system/text_conversion.h"
#include "tests/support/scratch.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;  // value name ("" = default), data

// ---- plain functions -------------------------------------------------------

struct ReplaceCase {
  std::string text, search, replacement, expected;
};

TEST(ReplaceAllTest, ReplacesEveryOccurrenceWithoutRescanning) {
  const ReplaceCase cases[] = {
      {"open \"%1\"", "%1", "https://x/y", "open \"https://x/y\""},
      {"%1 and %1", "%1", "U", "U and U"},
      {"%1%1", "%1", "%1%1", "%1%1%1%1"},  // inserted text is never scanned again
      {"aaa", "aa", "b", "ba"},            // matches do not overlap
      {"no match", "%1", "U", "no match"},
      {"", "%1", "U", ""},
      {"same %1", "%1", "%1", "same %1"},
      {"x%1y", "%1", "", "xy"},
      {"text", "", "U", "text"},  // an empty search text finds nothing
  };
  for (const ReplaceCase& c : cases) {
    std::string text = c.text;
    ReplaceAll(text, c.search, c.replacement);
    EXPECT_EQ(text, c.expected) << "'" << c.text << "' '" << c.search << "' -> '" << c.replacement << "'";
  }
}

TEST(ChooseBrowserCommandTest, FirstExecutableElseLastElseEmpty) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"only"}, "only"},
      {{"{delegate}", "b.exe %1", "c.exe %1"}, "b.exe %1"},
      {{"a", "b"}, "b"},
      {{"A.EXE %1", "b"}, "b"},  // the test for ".exe" respects letter case
      {{"a.exe", ""}, "a.exe"},
  };
  for (const auto& [candidates, expected] : cases) {
    EXPECT_EQ(ChooseBrowserCommand(candidates), expected) << candidates.size() << " candidates";
  }
}

TEST(BuildBrowserCommandLineTest, PutsTheUrlInPlaceOrAtTheEnd) {
  const std::string url = "https://h/p";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"\"b.exe\" \"%1\"", "\"b.exe\" \"https://h/p\""},
      {"b.exe %1 %1", "b.exe https://h/p https://h/p"},
      {"b.exe -url ", "b.exe -url https://h/p"},
      {"b.exe", "b.exehttps://h/p"},  // no separator is added
      {"", "https://h/p"},
      {"b.exe " + std::string(1023 - 6 - url.size(), 'x'), "b.exe " + std::string(1023 - 6 - url.size(), 'x') + url},
      {"b.exe " + std::string(1024 - 6 - url.size(), 'x'), std::nullopt},
      {"b.exe %1" + std::string(1023 - 8, 'x'), std::nullopt},  // fits only before the url goes in
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(BuildBrowserCommandLine(command, url), expected) << command.substr(0, 40);
  }
}

TEST(SplitCommandLineTest, FindsTheProgramAsCreateProcessDoes) {
  // Unquoted programs with spaces are found on the disk.
  const std::string dir = scratch::Dir("split");
  ASSERT_TRUE(CreateDirectoryA((dir + "\\Program Files").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir + "\\Apps").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir + "\\Apps\\Sub Dir").c_str(), nullptr));
  ASSERT_TRUE(scratch::WriteFile(dir + "\\Program Files\\b.exe", "x"));
  ASSERT_TRUE(scratch::WriteFile(dir + "\\Apps\\Sub Dir\\c.exe", "x"));
  ASSERT_TRUE(scratch::WriteFile(dir + "\\Apps\\Sub.exe", "x"));
  struct Case {
    std::string commandLine, program, arguments;
  };
  const Case cases[] = {
      {"\"C:\\P F\\b.exe\" -osint -url \"https://h/p\"", "C:\\P F\\b.exe", "-osint -url \"https://h/p\""},
      {"\"C:\\P F\\b.exe\"", "C:\\P F\\b.exe", ""},
      {"\"C:\\b.exe\"\t  \"a  b\"  ", "C:\\b.exe", "\"a  b\"  "},  // the arguments as written
      {"  \"C:\\b.exe\" x", "C:\\b.exe", "x"},
      {"\"C:\\b.exe\"x", "C:\\b.exe", "x"},
      {"\"C:\\P F\\b.exe -x", "C:\\P F\\b.exe -x", ""},  // no closing quote: the rest is the program
      {"\"\"", "", ""},
      {"", "", ""},
      {"b.exe https://h/p %1", "b.exe", "https://h/p %1"},
      {"b.exe\thttps://h/p", "b.exe", "https://h/p"},
      {"b.exehttps://h/p", "b.exehttps://h/p", ""},
      {dir + "\\Program Files\\b.exe --url x", dir + "\\Program Files\\b.exe", "--url x"},
      {dir + "\\Program Files\\b --url x", dir + "\\Program Files\\b.exe", "--url x"},
      // The shortest text that names a program wins, as it does for WinExec.
      {dir + "\\Apps\\Sub Dir\\c.exe y", dir + "\\Apps\\Sub.exe", "Dir\\c.exe y"},
      // A folder is not a program.
      {dir + "\\Apps y", dir + "\\Apps", "y"},
  };
  for (const Case& c : cases) {
    const ProgramAndArguments parts = SplitCommandLine(c.commandLine);
    EXPECT_EQ(parts.program, c.program) << c.commandLine;
    EXPECT_EQ(parts.arguments, c.arguments) << c.commandLine;
  }
}

// ---- the whole look-up, against registry fixtures --------------------------

ScopedRegKey OpenKey(HKEY root, const std::string& path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return ScopedRegKey();
  return ScopedRegKey(key);
}

ScopedRegKey CreateKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return ScopedRegKey();
  }
  return ScopedRegKey(key);
}

struct StoredValue {
  std::string name;
  DWORD type;
  std::string data;
};

std::vector<StoredValue> ReadValues(HKEY key) {
  std::vector<StoredValue> values;
  for (DWORD index = 0;; ++index) {
    char name[16384];
    DWORD nameLength = sizeof(name);
    BYTE data[16384];
    DWORD size = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    values.push_back({name, type, std::string(reinterpret_cast<char*>(data), size)});
  }
  return values;
}

// A key the tests change, with the values it held before, put back exactly
// (or removed again when it did not exist) when the test ends.
class SavedKey {
 public:
  SavedKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {
    if (ScopedRegKey key = OpenKey(root_, path_, KEY_READ)) {
      existed_ = true;
      values_ = ReadValues(key.unsafe_get());
    }
  }
  ~SavedKey() {
    if (!existed_) {
      RegDeleteTreeA(root_, path_.c_str());
      return;
    }
    ScopedRegKey key = CreateKey(root_, path_);
    if (!key) return;
    for (const StoredValue& value : ReadValues(key.unsafe_get())) RegDeleteValueA(key.unsafe_get(), value.name.c_str());
    for (const StoredValue& value : values_) {
      RegSetValueExA(key.unsafe_get(), value.name.c_str(), 0, value.type,
                     reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
    }
  }
  SavedKey(const SavedKey&) = delete;
  SavedKey& operator=(const SavedKey&) = delete;

 private:
  HKEY root_;
  std::string path_;
  bool existed_ = false;
  std::vector<StoredValue> values_;
};

constexpr char kUserChoice[] = "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
constexpr char kFallback[] = "http\\shell\\open\\command";
constexpr char kHtmlfileCommand[] = "htmlfile\\shell\\open\\command";
constexpr char kOwnClassPrefix[] = "MarrowtideTest.";
constexpr char kUrl[] = "https://127.0.0.1:18444/download-guide.html";

struct ClassCommand {
  std::string progId;
  Values values;  // created in this order
};

// One arrangement of the registry. In texts, {browser} stands for the path of
// the recording browser, {url} for the URL, and {fill} for as many 'x' as make
// the expected command line fillTo characters long.
struct LaunchCase {
  const char* name;
  std::optional<Values> userChoice;  // the UserChoice key's values; nullopt: no key
  std::optional<std::string> htmlClass;  // default value of ".html"; nullopt: none
  std::vector<ClassCommand> classes;
  std::optional<Values> fallback;  // "http\shell\open\command"; nullopt: no key
  std::optional<std::string> expected;  // the command line started; nullopt: nothing
  size_t fillTo = 0;
};

// Cases show by name in test lists and failures.
void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

// The recording browser writes these files beside itself.
constexpr char kRecordFile[] = "command-line.txt";
constexpr char kParentFile[] = "parent.txt";
constexpr char kBrowserName[] = "Web Browser.exe";

class OpenUrlInDefaultBrowserTest : public ::testing::TestWithParam<LaunchCase> {
 protected:
  void SetUp() override {
    folder_ = scratch::Dir(std::string("browser ") + GetParam().name);
    browser_ = folder_ + "\\" + kBrowserName;
    ASSERT_TRUE(test_programs::CopyProgram(test_programs::CommandRecorderPath(), browser_));
    // The arrangement starts from nothing in the four places the look-up reads.
    RegDeleteKeyA(HKEY_CURRENT_USER, kUserChoice);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kFallback);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kHtmlfileCommand);
    if (ScopedRegKey html = OpenKey(HKEY_CLASSES_ROOT, ".html", KEY_SET_VALUE)) RegDeleteValueA(html.unsafe_get(), "");
  }
  // The test's own classes go; a system class it changed ("htmlfile") keeps
  // its other subkeys and gets its command back through SavedKey.
  void TearDown() override {
    for (const ClassCommand& c : GetParam().classes) {
      if (c.progId.rfind(kOwnClassPrefix, 0) == 0) RegDeleteTreeA(HKEY_CLASSES_ROOT, c.progId.c_str());
    }
  }

  std::string Expand(std::string text, size_t fill = 0) const {
    ReplaceAll(text, "{browser}", browser_);
    ReplaceAll(text, "{url}", kUrl);
    ReplaceAll(text, "{fill}", std::string(fill, 'x'));
    return text;
  }

  void Arrange(const LaunchCase& c) {
    // How many 'x' {fill} needs for the command line to reach fillTo: the
    // first command value of the first class holds {fill} and one "%1".
    if (c.fillTo) {
      const size_t bare = Expand(c.classes.at(0).values.at(0).second).size() - 2 + std::string(kUrl).size();
      fill_ = c.fillTo - bare;
    }
    if (c.userChoice) SetValues(HKEY_CURRENT_USER, kUserChoice, *c.userChoice);
    if (c.htmlClass) SetValues(HKEY_CLASSES_ROOT, ".html", {{"", *c.htmlClass}});
    for (const ClassCommand& cls : c.classes) SetValues(HKEY_CLASSES_ROOT, cls.progId + "\\shell\\open\\command", cls.values);
    if (c.fallback) SetValues(HKEY_CLASSES_ROOT, kFallback, *c.fallback);
  }

  void SetValues(HKEY root, const std::string& path, const Values& values) {
    ScopedRegKey key = CreateKey(root, path);
    ASSERT_TRUE(key) << path;
    for (const auto& [name, data] : values) {
      const std::string text = Expand(data, fill_);
      ASSERT_EQ(RegSetValueExA(key.unsafe_get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>(text.size() + 1)),
                ERROR_SUCCESS);
    }
  }

  // The command line the recording browser received; nullopt when it never
  // wrote one within a minute.
  std::optional<std::string> Recorded() const {
    const std::string file = folder_ + "\\" + kRecordFile;
    for (int i = 0; i < 1200; ++i) {
      if (scratch::Exists(file)) return scratch::ReadFile(file);
      Sleep(50);
    }
    return std::nullopt;
  }

  // The process that started the recording browser (it writes this first).
  std::string RecordedParent() const { return scratch::ReadFile(folder_ + "\\" + kParentFile); }

  // Nothing was started by this process: WinExec returns once the process
  // exists, so a browser it started is either still listed or has already
  // written its record.
  void ExpectNothingStarted() const {
    EXPECT_FALSE(test_programs::AnyListed(kBrowserName));
    EXPECT_FALSE(scratch::Exists(folder_ + "\\" + kRecordFile));
  }

  // The browser ran with c's command line, started by the process parent;
  // or, where c expects nothing, nothing ran.
  void ExpectStartedBy(const LaunchCase& c, const std::string& parent) const {
    if (!c.expected) {
      ExpectNothingStarted();
      return;
    }
    std::optional<std::string> recorded = Recorded();
    ASSERT_TRUE(recorded) << "the browser was not started";
    EXPECT_EQ(*recorded, Expand(*c.expected, fill_));
    if (c.fillTo) {
      EXPECT_EQ(recorded->size(), c.fillTo);
    }
    EXPECT_EQ(RecordedParent(), parent);
  }

  std::string folder_;
  std::string browser_;
  size_t fill_ = 0;

 private:
  SavedKey userChoice_{HKEY_CURRENT_USER, kUserChoice};
  SavedKey html_{HKEY_CLASSES_ROOT, ".html"};
  SavedKey htmlfile_{HKEY_CLASSES_ROOT, kHtmlfileCommand};
  SavedKey fallback_{HKEY_CLASSES_ROOT, kFallback};
};

// Where no desktop shell runs, the installer starts the command line itself.
TEST_P(OpenUrlInDefaultBrowserTest, StartsTheCommandLineBuiltFromTheRegistry) {
  const LaunchCase& c = GetParam();
  ScopedDesktopShellForTesting noShell(nullptr);
  Arrange(c);
  if (HasFatalFailure()) return;

  OpenUrlInDefaultBrowser(kUrl);

  ExpectStartedBy(c, "system_browser_launch_test.exe");
}

// A desktop shell gets the same command, split into the program and its
// arguments as written; the installer starts nothing itself, not even when
// the shell answers that it could not start it.
TEST_P(OpenUrlInDefaultBrowserTest, ADesktopShellGetsTheProgramAndItsArguments) {
  const LaunchCase& c = GetParam();
  Arrange(c);
  if (HasFatalFailure()) return;

  for (HRESULT answer : {S_OK, S_FALSE, E_ACCESSDENIED}) {
    SCOPED_TRACE(answer == S_OK ? "the shell started it" : "the shell could not start it");
    auto shell = std::make_shared<test_programs::RecordingShell>(answer);
    ScopedDesktopShellForTesting hook(shell);

    OpenUrlInDefaultBrowser(kUrl);

    ExpectNothingStarted();
    if (!c.expected) {
      EXPECT_TRUE(shell->requests.empty());
      continue;
    }
    ASSERT_EQ(shell->requests.size(), 1u);
    const test_programs::RecordingShell::Request& request = shell->requests[0];
    // Every expected command line starts with the quoted browser and a space.
    const std::string expected = Expand(*c.expected, fill_);
    const std::string program = "\"" + browser_ + "\" ";
    ASSERT_EQ(expected.rfind(program, 0), 0u) << expected;
    EXPECT_EQ(request.file, AnsiToWide(browser_));
    EXPECT_EQ(request.arguments, AnsiToWide(expected.substr(program.size())));
    EXPECT_EQ(request.folder, L"");
    EXPECT_EQ(request.show, SW_SHOW);
  }
}

// Wine's desktop process is a desktop shell: it starts the browser, with the
// very command line the installer would have run.
TEST_P(OpenUrlInDefaultBrowserTest, TheRunningDesktopShellStartsTheSameCommandLine) {
  const LaunchCase& c = GetParam();
  ASSERT_TRUE(test_programs::WaitForDesktopShell()) << "no desktop shell registered its desktop";
  Arrange(c);
  if (HasFatalFailure()) return;

  OpenUrlInDefaultBrowser(kUrl);

  ExpectStartedBy(c, "explorer.exe");
}


// A class whose command would start the browser if it were wrongly chosen.
const ClassCommand kDecoyHtml{"MarrowtideTest.Html", {{"", "\"{browser}\" decoy-html %1"}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenUrlInDefaultBrowserTest,
    ::testing::Values(
        LaunchCase{"UserChoiceQuotedExeAndPercentOne",
                   Values{{"Progid", "MarrowtideTest.Choice"}},
                   "MarrowtideTest.Html",
                   {{"MarrowtideTest.Choice", {{"", "\"{browser}\" -osint -url \"%1\""}}}, kDecoyHtml},
                   std::nullopt,
                   "\"{browser}\" -osint -url \"{url}\""},
        LaunchCase{"NoUserChoiceHtmlClassWithoutPercentOne",
                   std::nullopt,
                   "MarrowtideTest.Page",
                   {{"MarrowtideTest.Page", {{"", "\"{browser}\" --open="}}}},
                   std::nullopt,
                   "\"{browser}\" --open={url}"},
        LaunchCase{"FirstValueNamesNoExecutable",
                   Values{{"Progid", "MarrowtideTest.Delegate"}},
                   std::nullopt,
                   {{"MarrowtideTest.Delegate",
                     {{"", "{17FE9752-0B5A-4665-84CD-569794602F5C}"},
                      {"command", "\"{browser}\" first \"%1\""},
                      {"zz", "\"{browser}\" second \"%1\""}}}},
                   std::nullopt,
                   "\"{browser}\" first \"{url}\""},
        LaunchCase{"PercentOneTwice",
                   Values{{"Progid", "MarrowtideTest.Twice"}},
                   std::nullopt,
                   {{"MarrowtideTest.Twice", {{"", "\"{browser}\" \"%1\" --again=%1"}}}},
                   std::nullopt,
                   "\"{browser}\" \"{url}\" --again={url}"},
        // A user choice without a class name leaves "htmlfile"; ".html" is
        // not consulted.
        LaunchCase{"UserChoiceWithoutProgid",
                   Values{{"Other", "x"}},
                   "MarrowtideTest.Html",
                   {{"htmlfile", {{"", "\"{browser}\" htmlfile %1"}}}, kDecoyHtml},
                   std::nullopt,
                   "\"{browser}\" htmlfile {url}"},
        LaunchCase{"ClassWithoutCommandFallsBackToHttp",
                   Values{{"Progid", "MarrowtideTest.Missing"}},
                   std::nullopt,
                   {},
                   Values{{"", "\"{browser}\" fallback %1"}},
                   "\"{browser}\" fallback {url}"},
        LaunchCase{"NeitherCommandKey",
                   Values{{"Progid", "MarrowtideTest.Missing"}},
                   "MarrowtideTest.Html",
                   {kDecoyHtml},
                   std::nullopt,
                   std::nullopt},
        LaunchCase{"LongestCommandLine",
                   Values{{"Progid", "MarrowtideTest.Long"}},
                   std::nullopt,
                   {{"MarrowtideTest.Long", {{"", "\"{browser}\" {fill} %1"}}}},
                   std::nullopt,
                   "\"{browser}\" {fill} {url}",
                   1023},
        LaunchCase{"OverlongCommandLine",
                   Values{{"Progid", "MarrowtideTest.Long"}},
                   std::nullopt,
                   {{"MarrowtideTest.Long", {{"", "\"{browser}\" {fill} %1"}}}},
                   std::nullopt,
                   std::nullopt,
                   1024}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

}  // namespace
