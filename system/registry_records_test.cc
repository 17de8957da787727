/*
 * Checks both registry records against the live HKEY_LOCAL_MACHINE. Each value is read back raw
 * from the 32-bit view, with its type and exact bytes including the terminator, and the keys are
 * checked to be absent from the 64-bit view. A fixture deletes both keys in both views before and
 * after each test and records each requested pause through a hook. Parameterised cases store raw
 * values, with or without terminators and up to and past the read buffer, to pin down when
 * ReadInstallRegistry returns 0 and when it returns -1.
 */
#include "system/registry_records.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "system/clock.h"
#include "system/scoped_handle.h"
#include "tests/support/scratch.h"

namespace {

// The paths are spelled out here rather than built the way the code builds them, so a mistake in
// that building shows up.
constexpr char kInstallKey[] = "Software\\Marrowtide";
constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Marrowtide";

// Returns an empty ScopedRegKey on failure, so callers can test the result as a boolean.
ScopedRegKey Open(const char* path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return ScopedRegKey();
  return ScopedRegKey(key);
}

struct RawValue {
  DWORD type = REG_NONE;
  std::string bytes;
};

// Queries first with no buffer to learn the size, then reads into a buffer of that size; the
// second returned size trims any difference. Returns nullopt when the key or the value is missing.
std::optional<RawValue> ReadRaw(const char* path, const char* name) {
  ScopedRegKey key = Open(path, KEY_WOW64_32KEY);
  if (!key) return std::nullopt;
  RawValue value;
  DWORD size = 0;
  if (RegQueryValueExA(key.unsafe_get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  if (RegQueryValueExA(key.unsafe_get(), name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()),
                       &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  return value;
}

// Also returns zero when the key cannot be opened, so a missing key and an empty key look alike
// here.
DWORD ValueCount(const char* path) {
  ScopedRegKey key = Open(path, KEY_WOW64_32KEY);
  DWORD count = 0;
  if (!key || RegQueryInfoKeyA(key.unsafe_get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                               nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  return count;
}

// Sets a REG_SZ value in the 32-bit view, creating the key; bytes are stored
// exactly as given (a terminator only when they end with one).
void SetRaw(const char* path, const char* name, const std::string& bytes) {
  HKEY raw = nullptr;
  // Option 0 is REG_OPTION_NON_VOLATILE; an existing key is opened, not replaced.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &raw,
                            nullptr),
            ERROR_SUCCESS);
  ScopedRegKey key(raw);
  // A failed ASSERT inside this void helper ends only the helper, not the calling test.
  ASSERT_EQ(RegSetValueExA(key.unsafe_get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

void DeleteValue(const char* path, const char* name) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &raw), ERROR_SUCCESS);
  ScopedRegKey key(raw);
  ASSERT_EQ(RegDeleteValueA(key.unsafe_get(), name), ERROR_SUCCESS);
}

// Both views: a stray key in the 64-bit view would hide a fault there.
void DeleteKeys() {
  for (const char* path : {kInstallKey, kUninstallKey}) {
    // Errors are ignored, since a key that is not there is the usual case.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, view, 0);
  }
}

// The record of an installation into base with version: the product's own
// texts, as the install job makes it.
InstallRecord RecordFor(const std::string& base, const std::string& version) {
  // Paths under base follow the same layout that Expected checks value by value.
  const std::string folder = base + "\\Marrowtide";
  InstallRecord record;
  record.productName = "Marrowtide";
  record.installBaseFolder = base;
  record.version = version;
  record.installFolder = folder;
  record.uninstaller = folder + "\\unins000.exe";
  record.productExe = folder + "\\Marrowtide.exe";
  record.publisher = "Marrowtide Technology Co., Ltd";
  record.helpLink = std::string("https://") + build_settings::kWebHost;
  return record;
}

class RegistryRecordsTest : public ::testing::Test {
 protected:
  // Clearing before as well as after means a key left by an interrupted run cannot make a test
  // pass.
  void SetUp() override { DeleteKeys(); }
  void TearDown() override { DeleteKeys(); }

  // What both keys must hold, value by value, for a base folder and version.
  static std::vector<std::pair<const char*, std::pair<const char*, std::string>>> Expected(
      const std::string& base, const std::string& version) {
    const std::string folder = base + "\\Marrowtide";
    return {
        {kInstallKey, {"InstallDir", base}},
        {kInstallKey, {"Version", version}},
        {kInstallKey, {"AllUser", "1"}},
        {kUninstallKey, {"DisplayName", "Marrowtide"}},
        {kUninstallKey, {"UninstallString", "\"" + folder + "\\unins000.exe\""}},
        {kUninstallKey, {"DisplayIcon", folder + "\\Marrowtide.exe"}},
        {kUninstallKey, {"Publisher", "Marrowtide Technology Co., Ltd"}},
        {kUninstallKey, {"HelpLink", std::string("https://") + build_settings::kWebHost}},
        {kUninstallKey, {"DisplayVersion", version}},
        {kUninstallKey, {"InstallLocation", folder}},
    };
  }

  // Every value must be REG_SZ holding its text plus exactly one terminator, and the counts 3 and
  // 7 prove that no extra value was written.
  static void ExpectRecords(const std::string& base, const std::string& version) {
    for (const auto& [path, value] : Expected(base, version)) {
      const auto& [name, text] = value;
      std::optional<RawValue> stored = ReadRaw(path, name);
      ASSERT_TRUE(stored) << path << " " << name;
      EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ)) << name;
      EXPECT_EQ(stored->bytes, text + '\0') << name;
    }
    EXPECT_EQ(ValueCount(kInstallKey), 3u);
    EXPECT_EQ(ValueCount(kUninstallKey), 7u);
  }

  std::vector<unsigned> sleeps_;
  // Collects, in order, each pause that SleepMilliseconds is asked for.
  ScopedSleepHookForTesting sleepHook_{[this](unsigned ms) { sleeps_.push_back(ms); }};
};

TEST_F(RegistryRecordsTest, WritesEveryValueInThe32BitViewOnlyAndWaits) {
  // A base folder with a space, where an unquoted uninstaller path would be
  // parsed as a shorter program name.
  const std::string base = scratch::Dir("registry apps");

  ASSERT_TRUE(WriteInstallRegistry(RecordFor(base, "8.0.1")));

  ExpectRecords(base, "8.0.1");
  for (const char* path : {kInstallKey, kUninstallKey}) {
    EXPECT_FALSE(Open(path, KEY_WOW64_64KEY)) << path << " must not exist in the 64-bit view";
  }
  // Seen from the 64-bit view, keys of the 32-bit view sit under WOW6432Node, so finding the key
  // there proves which view was written.
  EXPECT_TRUE(Open("Software\\WOW6432Node\\Marrowtide", KEY_WOW64_64KEY));
  // Exactly one pause of 500 ms, requested after both keys are written.
  EXPECT_EQ(sleeps_, std::vector<unsigned>{500});
}

TEST_F(RegistryRecordsTest, SecondWriteOverwritesExistingKeysInPlace) {
  ASSERT_TRUE(WriteInstallRegistry(RecordFor(scratch::Dir("registry first"), "7.2.190")));
  // A value of nobody's: it survives only if the key is opened, not recreated.
  SetRaw(kInstallKey, "Marker", std::string("kept") + '\0');

  const std::string second = scratch::Dir("registry second");
  // A second record with another folder and version must replace every value.
  ASSERT_TRUE(WriteInstallRegistry(RecordFor(second, "8.0.1")));

  std::optional<RawValue> marker = ReadRaw(kInstallKey, "Marker");
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->bytes, std::string("kept") + '\0');
  // The marker is removed before ExpectRecords, whose install-key count of 3 would otherwise be 4.
  DeleteValue(kInstallKey, "Marker");
  ExpectRecords(second, "8.0.1");
}

TEST_F(RegistryRecordsTest, ReadGivesBackWhatWasWritten) {
  const std::string written = scratch::Dir("registry read");
  ASSERT_TRUE(WriteInstallRegistry(RecordFor(written, "8.0.1")));

  std::string base, version;
  EXPECT_EQ(ReadInstallRegistry("Marrowtide", base, version), 0);
  EXPECT_EQ(base, written);
  EXPECT_EQ(version, "8.0.1");
}

// The keys are named for the product of the record, and read back by that name.
TEST_F(RegistryRecordsTest, KeysAreNamedForTheRecordsProduct) {
  InstallRecord record = RecordFor(scratch::Dir("registry other"), "1.0");
  record.productName = "Marrowtide Other";
  const char kOtherInstallKey[] = "Software\\Marrowtide Other";
  const char kOtherUninstallKey[] =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Marrowtide Other";
  auto deleteOtherKeys = [&] {
    for (const char* path : {kOtherInstallKey, kOtherUninstallKey}) {
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, 0);
    }
  };
  deleteOtherKeys();

  ASSERT_TRUE(WriteInstallRegistry(record));

  // Neither default key is created, so the key names come only from the record.
  EXPECT_FALSE(Open(kInstallKey, KEY_WOW64_32KEY));
  EXPECT_FALSE(Open(kUninstallKey, KEY_WOW64_32KEY));
  std::optional<RawValue> name = ReadRaw(kOtherUninstallKey, "DisplayName");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->bytes, std::string("Marrowtide Other") + '\0');
  std::string base, version;
  // Returns -1 because the default product's install key does not exist.
  EXPECT_EQ(ReadInstallRegistry("Marrowtide", base, version), -1);
  EXPECT_EQ(ReadInstallRegistry("Marrowtide Other", base, version), 0);
  EXPECT_EQ(base, record.installBaseFolder);
  EXPECT_EQ(version, "1.0");
  // Cleaned up by hand, because the fixture deletes only the default keys.
  deleteOtherKeys();
}

// installDir and version hold the exact bytes to store, with or without a terminator; keyExists
// creates the key through an unrelated value, so a missing value is told apart from a missing key.
struct ReadCase {
  const char* name;
  std::optional<std::string> installDir;  // stored bytes; nullopt: no value
  std::optional<std::string> version;
  bool keyExists;
  int result;
};

// Cases show by name in test lists and failures.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// Inherits the fixture, so each case starts and ends with both keys deleted and any pauses
// recorded.
class ReadInstallRegistryTest : public RegistryRecordsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadInstallRegistryTest, ReadsBothValuesOrFails) {
  const ReadCase& c = GetParam();
  if (c.keyExists) SetRaw(kInstallKey, "AllUser", std::string("1") + '\0');
  if (c.installDir) SetRaw(kInstallKey, "InstallDir", *c.installDir);
  if (c.version) SetRaw(kInstallKey, "Version", *c.version);

  // Starts from a marker text; the outputs carry no promise on -1, so they are checked only when
  // the result is 0.
  std::string base = "untouched", version = "untouched";
  ASSERT_EQ(ReadInstallRegistry("Marrowtide", base, version), c.result);
  if (c.result == 0) {
    // The outputs are the texts up to the terminator.
    EXPECT_EQ(base + '\0', *c.installDir);
    EXPECT_EQ(version + '\0', *c.version);
  }
}

const std::string kLongest(511, 'd');  // with its terminator, exactly fills 512 bytes
// 512 letters need 513 bytes with their terminator, one more than the read buffer, so the query
// fails and the read gives -1.
const std::string kTooLong(512, 'd');

// The lambda names each case, so gtest lists tests such as
// Cases/ReadInstallRegistryTest.ReadsBothValuesOrFails/KeyMissing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInstallRegistryTest,
    ::testing::Values(ReadCase{"KeyMissing", std::nullopt, std::nullopt, false, -1},
                      ReadCase{"VersionMissing", std::string("D:\\Apps") + '\0', std::nullopt, true, -1},
                      ReadCase{"InstallDirMissing", std::nullopt, std::string("7.2.190") + '\0', true, -1},
                      ReadCase{"Both", std::string("D:\\Apps") + '\0', std::string("7.2.190") + '\0', true, 0},
                      ReadCase{"Longest", kLongest + '\0', std::string("7.2.190") + '\0', true, 0},
                      ReadCase{"InstallDirTooLong", kTooLong + '\0', std::string("7.2.190") + '\0', true, -1},
                      ReadCase{"VersionTooLong", std::string("D:\\Apps") + '\0', kTooLong + '\0', true, -1},
                      // 512 bytes without a terminator fill the buffer with no end.
                      ReadCase{"UnterminatedFullBuffer", kTooLong, std::string("7.2.190") + '\0', true, -1}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

}  // namespace
