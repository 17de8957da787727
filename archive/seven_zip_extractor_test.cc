#include "archive/seven_zip_extractor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "system/scoped_handle.h"
#include "tests/support/host_tools.h"
#include "tests/support/scratch.h"

namespace SevenZip {
namespace {

const std::string kExe = std::string("MZ\x90\x00 Marrowtide test executable\n", 32);

std::string Package(const std::string& name) {
  return scratch::FromHost(std::string(MARROWTIDE_BUILD_DIR) + "/packages/" + name);
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

int Extract(const std::string& package, const std::string& out, ProgressCallback* listener = nullptr,
            std::wstring* message = nullptr) {
  SevenZipExtractor extractor;
  extractor.SetArchivePath(Wide(package));
  int rc = extractor.ExtractArchive(Wide(out), listener);
  EXPECT_EQ(extractor.ErrorCode(), rc);
  if (message) *message = extractor.ErrorMessage();
  return rc;
}

// Names matching "escaped*" in folder: where a hostile entry would have landed.
std::vector<std::string> Escaped(const std::string& folder) {
  std::vector<std::string> found;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "\\escaped*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return found;
  do found.push_back(folder + "\\" + fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
  return found;
}

struct UnpackCase {
  const char* package;
  int code;
  std::vector<std::string> tree;  // of the output folder afterwards
};

TEST(SevenZipExtractor, UnpacksWholeArchivesAndFailsOnBadOnes) {
  const UnpackCase cases[] = {
      {"good.zip", 0, {"Marrowtide.exe", "a\\", "a\\b\\", "a\\b\\c.dll", "set.ini", "unins000.exe"}},
      {"nested.zip",
       0,
       {"Marrowtide.exe", "a\\", "a\\b\\", "a\\b\\c.dll", "x\\", "x\\y\\", "x\\y\\z\\", "x\\y\\z\\deep.txt"}},
      {"page.html", ERROR_BAD_FORMAT, {}},
      {"encrypted.zip", ERROR_INVALID_PASSWORD, {}},
      {"missing.zip", ERROR_OPEN_FAILED, {}},
      // The damaged entry is written as decoded, and the extraction fails.
      {"bad_crc.zip", ERROR_CRC, {"Marrowtide.exe", "damaged.txt"}},
  };
  for (const UnpackCase& c : cases) {
    SCOPED_TRACE(c.package);
    // A folder that does not exist yet, two levels deep.
    std::string out = scratch::Dir("unpack") + "\\new\\out";
    std::wstring message;
    EXPECT_EQ(Extract(Package(c.package), out, nullptr, &message), c.code);
    EXPECT_EQ(message.empty(), c.code == 0) << Narrow(message);
    EXPECT_EQ(scratch::ListTree(out), c.tree);
    if (!c.tree.empty()) {
      EXPECT_EQ(scratch::ReadFile(out + "\\Marrowtide.exe"), kExe);
    }
  }
}

TEST(SevenZipExtractor, ReplacesExistingFilesAndKeepsTheOthers) {
  std::string out = scratch::Dir("replace");
  CreateDirectoryA((out + "\\a").c_str(), nullptr);
  CreateDirectoryA((out + "\\a\\b").c_str(), nullptr);
  scratch::WriteFile(out + "\\set.ini", "old settings, longer than the package's copy\n");
  scratch::WriteFile(out + "\\a\\b\\c.dll", "old");
  scratch::WriteFile(out + "\\keep.txt", "keep");
  // Read-only files (an earlier installation's) are replaced like the others.
  ASSERT_TRUE(SetFileAttributesA((out + "\\set.ini").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA((out + "\\a\\b\\c.dll").c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(Extract(Package("good.zip"), out), 0);
  EXPECT_EQ(scratch::ReadFile(out + "\\set.ini"), "[package]\nfrom=package\n");
  EXPECT_FALSE(GetFileAttributesA((out + "\\set.ini").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(scratch::ReadFile(out + "\\a\\b\\c.dll"), "MZ library\n");
  EXPECT_EQ(scratch::ReadFile(out + "\\keep.txt"), "keep");
}

// A file held open without delete sharing (a running program's, say) cannot
// be replaced; a read-only one can, so it is no longer the example here.
TEST(SevenZipExtractor, FailsWithTheSystemErrorWhenAFileCannotBeReplaced) {
  std::string out = scratch::Dir("locked");
  scratch::WriteFile(out + "\\unins000.exe", "old");
  SetFileAttributesA((out + "\\unins000.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  HANDLE held = CreateFileA((out + "\\unins000.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_EQ(Extract(Package("good.zip"), out), ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  EXPECT_EQ(scratch::ReadFile(out + "\\unins000.exe"), "old");
  EXPECT_TRUE(GetFileAttributesA((out + "\\unins000.exe").c_str()) & FILE_ATTRIBUTE_READONLY)
      << "the file that stays keeps its attribute";
  EXPECT_EQ(scratch::ListTree(out), (std::vector<std::string>{"Marrowtide.exe", "unins000.exe"}));
  scratch::RemoveTree(out);
}

// Its headers declare 4 GiB + 5 bytes, its data unpacks to 5: the extraction
// fails, and the file stays as written instead of being stretched to the
// declared size.
TEST(SevenZipExtractor, EntryLyingAboutItsSizeFailsAndIsNotExtended) {
  std::string out = scratch::Dir("size-lie");
  EXPECT_EQ(Extract(Package("size_lie.zip"), out), ERROR_INVALID_DATA);
  EXPECT_EQ(scratch::ListTree(out), (std::vector<std::string>{"Marrowtide.exe", "lie.bin"}));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA((out + "\\lie.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(scratch::ReadFile(out + "\\lie.bin"), "12345");
  scratch::RemoveTree(out);
}

// Records the files the kit reports written, in order.
class WrittenRecorder : public ProgressCallback {
 public:
  void OnEntryWritten(const std::wstring& outputPath, uint64_t) override { written.push_back(Narrow(outputPath)); }
  std::vector<std::string> written;
};

// many.zip (archive/testdata/make_packages.py): file k, in folder d(k % 8),
// holds MANY_SIZES[k % 6] + k bytes, byte j being (k + j) % 256.
TEST(SevenZipExtractor, WritesManyFilesWholeAndInArchiveOrder) {
  constexpr int kFiles = 96;
  constexpr size_t kSizes[] = {1, 300, 4096, 70000, 262145, 1100000};
  for (const char* name : {"many.zip", "many_stored.zip"}) {
    SCOPED_TRACE(name);
    std::string out = scratch::Dir(std::string("many-") + name);
    WrittenRecorder recorder;
    ASSERT_EQ(Extract(Package(name), out, &recorder), 0);
    std::vector<std::string> expected;
    for (int k = 0; k < kFiles; ++k) {
      char relative[32];
      std::snprintf(relative, sizeof relative, "d%d\\f%03d.bin", k % 8, k);
      expected.push_back(out + "\\" + relative);
      std::string bytes = scratch::ReadFile(expected.back());
      ASSERT_EQ(bytes.size(), kSizes[k % 6] + k) << relative;
      for (size_t j = 0; j < bytes.size(); ++j) {
        ASSERT_EQ(static_cast<unsigned char>(bytes[j]), (k + j) % 256) << relative << " at " << j;
      }
    }
    EXPECT_EQ(recorder.written, expected);
    scratch::RemoveTree(out);
  }
}

uint64_t Ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
uint64_t TicksOfUnixTime(uint64_t seconds) { return seconds * 10000000ULL + 116444736000000000ULL; }

TEST(SevenZipExtractor, GivesFilesTheStoredTimesAndReadOnlyState) {
  std::string out = scratch::Dir("attributes");
  ASSERT_EQ(Extract(Package("attributes.zip"), out), 0);

  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA((out + "\\readonly.txt").c_str(), GetFileExInfoStandard, &data));
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Ticks(data.ftLastWriteTime), TicksOfUnixTime(1000000000));
  EXPECT_EQ(Ticks(data.ftLastAccessTime), TicksOfUnixTime(1100000000));
  ASSERT_TRUE(GetFileAttributesExA((out + "\\plain.txt").c_str(), GetFileExInfoStandard, &data));
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  // A link that stays inside is written as a file holding its target.
  EXPECT_EQ(scratch::ReadFile(out + "\\inside_link"), "a/b");
  scratch::RemoveTree(out);
}

// Records every notification as one line.
class Recorder : public ProgressCallback {
 public:
  std::vector<std::string> events;
  std::vector<uint64_t> listedSizes;
  uint64_t total = 0;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  int stopBefore = -1;  // OnBeforeEntry returns false on this call (0-based)

  bool OnEntryCount(uint64_t count) override {
    events.push_back("count " + std::to_string(count));
    return true;
  }
  bool OnEntryList(const std::vector<std::wstring>& paths, const std::vector<uint64_t>& sizes) override {
    events.push_back("list " + std::to_string(paths.size()) + " " + Narrow(paths.front()));
    listedSizes = sizes;
    return true;
  }
  void OnArchiveTotal(const std::wstring& archivePath, uint64_t totalBytes) override {
    events.push_back("total " + Narrow(archivePath));
    total = totalBytes;
  }
  void OnArchiveProgress(uint64_t consumed, uint64_t written) override { progress.emplace_back(consumed, written); }
  void OnEntryWritten(const std::wstring& path, uint64_t) override { events.push_back("written " + Narrow(path)); }
  void OnEntryEnd(const std::wstring& path) override { events.push_back("end " + Narrow(path)); }
  bool OnBeforeEntry(const std::wstring&, const std::wstring& entryPath) override {
    events.push_back("before " + Narrow(entryPath));
    return stopBefore-- != 0;
  }
  bool OnAfterEntry(const std::wstring& path, uint64_t) override {
    events.push_back("after " + Narrow(path));
    return true;
  }
};

TEST(SevenZipExtractor, NotifiesTheListenerInOrder) {
  std::string out = scratch::Dir("notify");
  std::string package = Package("good.zip");
  Recorder r;
  ASSERT_EQ(Extract(package, out, &r), 0);

  std::vector<std::string> expected = {"count 6", "list 6 Marrowtide.exe", "total " + package};
  for (const char* file : {"Marrowtide.exe", "unins000.exe", "set.ini"}) {
    std::string path = out + "\\" + file;
    expected.insert(expected.end(),
                    {std::string("before ") + file, "after " + path, "written " + path, "end " + path});
  }
  expected.push_back("end " + out + "\\a");
  expected.push_back("end " + out + "\\a\\b");
  expected.insert(expected.end(), {"before a/b/c.dll", "after " + out + "\\a\\b\\c.dll",
                                   "written " + out + "\\a\\b\\c.dll", "end " + out + "\\a\\b\\c.dll"});
  EXPECT_EQ(r.events, expected);

  // The total is the sum of the unpacked sizes; progress counts rise to it.
  uint64_t onDisk = 0;
  for (const char* file : {"Marrowtide.exe", "unins000.exe", "set.ini", "a\\b\\c.dll"}) {
    onDisk += scratch::ReadFile(out + "\\" + file).size();
  }
  EXPECT_EQ(r.total, onDisk);
  EXPECT_EQ(std::accumulate(r.listedSizes.begin(), r.listedSizes.end(), uint64_t{0}), onDisk);
  ASSERT_FALSE(r.progress.empty());
  for (size_t i = 1; i < r.progress.size(); ++i) {
    EXPECT_GE(r.progress[i].first, r.progress[i - 1].first);
    EXPECT_GE(r.progress[i].second, r.progress[i - 1].second);
  }
  EXPECT_EQ(r.progress.back().second, onDisk);
}

TEST(SevenZipExtractor, StopsWhenTheListenerSaysSo) {
  std::string out = scratch::Dir("stop");
  Recorder r;
  r.stopBefore = 1;
  EXPECT_EQ(Extract(Package("good.zip"), out, &r), ERROR_CANCELLED);
  EXPECT_EQ(scratch::ListTree(out), std::vector<std::string>{"Marrowtide.exe"});
}

TEST(SevenZipExtractor, EntriesNeverLeaveTheOutputFolder) {
  struct Hostile {
    const char* name;
    DWORD code;
  };
  const Hostile hostile[] = {
      {"dotdot.zip", ERROR_BAD_PATHNAME},         {"inner_dotdot.zip", ERROR_BAD_PATHNAME},
      {"absolute.zip", ERROR_BAD_PATHNAME},       {"drive.zip", ERROR_BAD_PATHNAME},
      {"drive_relative.zip", ERROR_BAD_PATHNAME}, {"backslash_dos.zip", ERROR_BAD_PATHNAME},
      {"backslash_unix.zip", ERROR_BAD_PATHNAME}, {"symlink.zip", ERROR_BAD_PATHNAME},
      {"symlink_absolute.zip", ERROR_BAD_PATHNAME},
      // A hard link to a file outside: only a TAR can carry one, and a TAR
      // is no package.
      {"hardlink.tar", ERROR_BAD_FORMAT},
  };
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  for (const auto& [name, code] : hostile) {
    SCOPED_TRACE(name);
    std::string dir = scratch::Dir(std::string("hostile_") + name);
    std::string deep = dir + "\\deep";
    CreateDirectoryA(deep.c_str(), nullptr);
    scratch::WriteFile(deep + "\\outside.txt", "outside");
    std::string out = deep + "\\out";
    CreateDirectoryA(out.c_str(), nullptr);

    EXPECT_EQ(Extract(Package(name), out), code);
    // Refused before anything is written, the harmless first entry included.
    EXPECT_EQ(scratch::ListTree(dir), (std::vector<std::string>{"deep\\", "deep\\out\\", "deep\\outside.txt"}));
    EXPECT_EQ(scratch::ReadFile(deep + "\\outside.txt"), "outside");
    for (const std::string& folder : {dir, std::string("C:\\marrowtide-tests"), std::string("C:"), std::string(cwd)}) {
      EXPECT_EQ(Escaped(folder), std::vector<std::string>{});
    }
  }
}

TEST(SevenZipExtractor, NeverWritesThroughALinkInTheOutputFolder) {
  std::string dir = "C:\\marrowtide-tests\\linked";
  host::RemoveTree(dir);
  std::string out = scratch::Dir("linked") + "\\out";
  CreateDirectoryA(out.c_str(), nullptr);
  CreateDirectoryA((dir + "\\elsewhere").c_str(), nullptr);
  // out\a leads to the folder beside it, as a junction would on Windows.
  ASSERT_TRUE(host::MakeSymlink("../elsewhere", out + "\\a"));
  ASSERT_TRUE(GetFileAttributesA((out + "\\a").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

  EXPECT_EQ(Extract(Package("nested.zip"), out), ERROR_BAD_PATHNAME);
  EXPECT_EQ(scratch::ListTree(dir + "\\elsewhere"), std::vector<std::string>{});
  host::RemoveTree(dir);
}

}  // namespace
}  // namespace SevenZip

namespace SevenZip {
namespace {

const std::vector<std::string> kGoodTree = {"Marrowtide.exe", "a\\", "a\\b\\", "a\\b\\c.dll", "set.ini",
                                            "unins000.exe"};

// The archive comes from a handle that only its holder may write: the path
// is only a name for the listener, and the handle's own file pointer does not
// matter, so one handle serves the check and any number of unpackings.
TEST(SevenZipExtractor, ReadsTheArchiveFromAnOpenHandle) {
  const std::string dir = scratch::Dir("from-handle");
  const std::string copy = dir + "\\package.bin";
  ASSERT_TRUE(CopyFileA(Package("good.zip").c_str(), copy.c_str(), FALSE));
  ScopedFileHandle file(CreateFileA(copy.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  LARGE_INTEGER nowhere = {};
  ASSERT_TRUE(SetFilePointerEx(file.unsafe_get(), nowhere, nullptr, FILE_END));

  SevenZipExtractor extractor;
  extractor.SetArchivePath(L"C:\\marrowtide-tests\\from-handle\\not-there.zip");
  extractor.SetArchiveHandle(file.unsafe_get());
  EXPECT_EQ(extractor.CheckArchive(L"Marrowtide.exe"), 0);
  for (const char* out : {"\\one", "\\two"}) {
    EXPECT_EQ(extractor.ExtractArchive(Wide(dir + out), nullptr), 0) << out;
    EXPECT_EQ(scratch::ListTree(dir + out), kGoodTree) << out;
    EXPECT_EQ(scratch::ReadFile(dir + out + "\\Marrowtide.exe"), kExe);
  }
  file.reset();
  scratch::RemoveTree(dir);
}

// The check before anything is destroyed: every entry is read, nothing is
// written, and a package without the product at its top fails on its own code.
TEST(SevenZipExtractor, CheckArchiveRefusesWhatCannotBeInstalled) {
  const std::string dir = scratch::Dir("check");
  // The first 300 bytes of a good package: a transfer cut short.
  const std::string cut = dir + "\\cut.zip";
  ASSERT_TRUE(scratch::WriteFile(cut, scratch::ReadFile(Package("good.zip")).substr(0, 300)));
  // Every entry whole, the central directory cut short: the local headers
  // alone would pass it, and a package that lost its end would count as whole.
  const std::string good = scratch::ReadFile(Package("good.zip"));
  ASSERT_GT(good.size(), 22u);
  const std::string end = good.substr(good.size() - 22);  // the end record, no comment
  ASSERT_EQ(end.substr(0, 4), std::string("PK\x05\x06"));
  const uint32_t directory = static_cast<uint8_t>(end[16]) | static_cast<uint8_t>(end[17]) << 8 |
                             static_cast<uint8_t>(end[18]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(end[19])) << 24;
  const size_t directoryEnd = good.size() - 22;
  const std::string directoryCut = dir + "\\directory_cut.zip";
  ASSERT_TRUE(scratch::WriteFile(directoryCut, good.substr(0, directory + (directoryEnd - directory) / 2)));
  const std::string empty = dir + "\\empty.zip";
  ASSERT_TRUE(scratch::WriteFile(empty, ""));
  struct Case {
    std::string package;
    const wchar_t* required;
    int code;
  };
  const Case cases[] = {
      {Package("good.zip"), L"Marrowtide.exe", 0},
      {Package("good.zip"), L"marrowtide.EXE", 0},  // found whatever its case
      {Package("good.zip"), L"", 0},
      {Package("nested.zip"), L"Marrowtide.exe", 0},
      {Package("no_exe.zip"), L"Marrowtide.exe", ERROR_FILE_NOT_FOUND},  // bin\Marrowtide.exe is not at the top
      {Package("no_exe.zip"), L"", 0},
      {Package("good.zip"), L"a", ERROR_FILE_NOT_FOUND},  // a folder is no file
      {Package("page.html"), L"Marrowtide.exe", ERROR_BAD_FORMAT},
      {cut, L"Marrowtide.exe", ERROR_BAD_FORMAT},
      {directoryCut, L"Marrowtide.exe", ERROR_BAD_FORMAT},
      {empty, L"Marrowtide.exe", ERROR_BAD_FORMAT},
      {Package("missing.zip"), L"Marrowtide.exe", ERROR_OPEN_FAILED},
      {Package("encrypted.zip"), L"Marrowtide.exe", ERROR_INVALID_PASSWORD},
      {Package("dotdot.zip"), L"ok.txt", ERROR_BAD_PATHNAME},
      {Package("symlink_absolute.zip"), L"ok.txt", ERROR_BAD_PATHNAME},
      // Only ZIP is read, by the content, whatever the name says.
      {Package("product.tar"), L"Marrowtide.exe", ERROR_BAD_FORMAT},
      {Package("product.7z"), L"Marrowtide.exe", ERROR_BAD_FORMAT},
      {Package("hardlink.tar"), L"ok.txt", ERROR_BAD_FORMAT},
      {Package("zip_named.tar"), L"Marrowtide.exe", 0},
      // The data is not decoded: a size lie shows only while unpacking.
      {Package("size_lie.zip"), L"Marrowtide.exe", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package + " / " + Narrow(c.required));
    SevenZipExtractor extractor;
    extractor.SetArchivePath(Wide(c.package));
    EXPECT_EQ(extractor.CheckArchive(c.required), c.code);
    EXPECT_EQ(extractor.ErrorCode(), c.code);
  }
  EXPECT_EQ(scratch::ListTree(dir), (std::vector<std::string>{"cut.zip", "directory_cut.zip", "empty.zip"}))
      << "the check wrote something";
  scratch::RemoveTree(dir);
}

}  // namespace
}  // namespace SevenZip
