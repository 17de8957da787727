// The version record of the built MarrowtideSetup.exe, read back the way
// Explorer's Properties read it (GetFileVersionInfo, VerQueryValue), against
// the product's values (engine/product_values.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/product_profile.h"
#include "engine/product_values.h"
#include "tests/support/scratch.h"

namespace {

// The whole version record of a file; empty when it has none.
std::vector<char> VersionRecord(const std::string& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  std::vector<char> record(size);
  if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, record.data())) record.clear();
  return record;
}

// A text of the record's US English, Unicode table; false when it has none
// under that key.
bool Text(std::vector<char>& record, const char* key, std::string* value) {
  void* data = nullptr;
  UINT length = 0;
  std::string path = std::string("\\StringFileInfo\\040904B0\\") + key;
  if (!VerQueryValueA(record.data(), path.c_str(), &data, &length) || data == nullptr) return false;
  value->assign(static_cast<const char*>(data));
  return true;
}

class VersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = VersionRecord(scratch::FromHost(MARROWTIDE_SETUP_EXE));
    ASSERT_FALSE(record_.empty()) << MARROWTIDE_SETUP_EXE << " has no version record";
  }
  std::vector<char> record_;
};

TEST_F(VersionResource, TextsAreTheProductsValues) {
  const std::string version = ProductVersion + ".0";
  // The names the build gave the file: what Explorer must call it.
  const std::string file = std::string(MARROWTIDE_SETUP_EXE).substr(std::string(MARROWTIDE_SETUP_EXE).rfind('/') + 1);
  const struct {
    const char* key;
    std::string expected;
  } kTexts[] = {
      {"CompanyName", ProductPublisher},
      {"ProductName", ProductName},
      {"FileDescription", ProductName + " Setup"},
      {"FileVersion", version},
      {"ProductVersion", version},
      {"OriginalFilename", file},
      {"InternalName", file.substr(0, file.size() - 4)},
  };
  for (const auto& text : kTexts) {
    std::string value;
    EXPECT_TRUE(Text(record_, text.key, &value)) << text.key << " is missing";
    EXPECT_EQ(value, text.expected) << text.key;
  }
}

TEST_F(VersionResource, ClaimsNoCopyright) {
  std::string value;
  EXPECT_FALSE(Text(record_, "LegalCopyright", &value)) << "LegalCopyright is \"" << value << "\"";
}

TEST_F(VersionResource, FixedVersionsAreTheProductVersion) {
  void* data = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(record_.data(), "\\", &data, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(data);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD high = MAKELONG(MARROWTIDE_VERSION_MINOR, MARROWTIDE_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, MARROWTIDE_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  // The numbers spell the text the profile holds.
  EXPECT_EQ(std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)),
            ProductVersion);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
