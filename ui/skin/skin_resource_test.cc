// The resources that marrowtide_skin_resource links into an executable, read
// back the way the installer reads them: the skin package by type and id, and
// the icon by id.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "skin_package.h"
#include "system/scoped_handle.h"
#include "tests/support/scratch.h"

namespace {

struct IconTraits {
  using Handle = HICON;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { DestroyIcon(h); }
};
struct GdiObjectTraits {
  using Handle = HGDIOBJ;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { DeleteObject(h); }
};
using ScopedIcon = ScopedHandle<IconTraits>;
using ScopedGdiObject = ScopedHandle<GdiObjectTraits>;

// The bytes of a resource of this executable, empty when it is missing.
std::string ResourceBytes(HRSRC found) {
  // A null handle yields an empty string, so comparing it with a zip of more than 1000 bytes fails
  // the expectation instead of crashing.
  if (found == nullptr) return {};
  // A null module means the executable's own image, where the resources are linked.
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  // The bytes are copied out, and their length comes from SizeofResource, not from a terminator,
  // so zip data containing zero bytes stays whole.
  return std::string(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

// Reads the built zip, checks its "PK\x03\x04" local-file-header signature, then requires that the
// resource found by type and id alone, and the one found in kResourceLanguage, are byte for byte
// that file. An English (US) lookup must find nothing.
TEST(SkinResource, PackageIsTheBuiltArchiveInChineseSimplified) {
  const std::string zip = scratch::ReadFile(skin_package::kZipWinePath);
  ASSERT_GT(zip.size(), 1000u) << "cannot read " << skin_package::kZipWinePath;
  ASSERT_EQ(zip.compare(0, 4, "PK\x03\x04"), 0);

  // The installer asks by type and id only, whatever the UI language.
  HRSRC any = FindResourceA(nullptr, MAKEINTRESOURCEA(skin_package::kResourceId), skin_package::kResourceType);
  EXPECT_EQ(ResourceBytes(any), zip);

  HRSRC chinese = FindResourceExA(nullptr, skin_package::kResourceType, MAKEINTRESOURCEA(skin_package::kResourceId),
                                  static_cast<WORD>(skin_package::kResourceLanguage));
  EXPECT_EQ(ResourceBytes(chinese), zip);
  HRSRC english = FindResourceExA(nullptr, skin_package::kResourceType, MAKEINTRESOURCEA(skin_package::kResourceId),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  EXPECT_EQ(english, nullptr) << "the package is stored in one language only";
}

TEST(SkinResource, LargerPicturesAreTheirOwnBuiltArchive) {
  const std::string zip = scratch::ReadFile(skin_package::kScaledZipWinePath);
  ASSERT_GT(zip.size(), 1000u) << "cannot read " << skin_package::kScaledZipWinePath;
  ASSERT_EQ(zip.compare(0, 4, "PK\x03\x04"), 0);
  HRSRC found =
      FindResourceA(nullptr, MAKEINTRESOURCEA(skin_package::kScaledPicturesId), skin_package::kResourceType);
  EXPECT_EQ(ResourceBytes(found), zip);
  // Apart from the package, which stays as it was.
  const std::string package = scratch::ReadFile(skin_package::kZipWinePath);
  // The scaled archive must differ from the main package, so the two ids cannot both point at one
  // file.
  EXPECT_NE(package, zip);
}

TEST(SkinResource, IconGroupHoldsExactly16_32_48And256) {
  const std::string group =
      ResourceBytes(FindResourceA(nullptr, MAKEINTRESOURCEA(skin_package::kIconId), MAKEINTRESOURCEA(14)));
  ASSERT_GE(group.size(), 6u) << "no icon group " << skin_package::kIconId;
  const auto* bytes = reinterpret_cast<const unsigned char*>(group.data());
  // idCount is little-endian at offset 4. For example, bytes 4 and 5 holding 4 and 0 give 4
  // images, so the group must be 6 + 56 = 62 bytes.
  const int count = bytes[4] | (bytes[5] << 8);
  ASSERT_EQ(group.size(), 6u + 14u * count);  // GRPICONDIR, then 14-byte entries
  std::set<int> sizes;
  for (int i = 0; i < count; ++i) {
    const unsigned char* e = bytes + 6 + 14 * i;
    // A width or height byte of 0 stands for 256, since one byte cannot hold 256.
    const int width = e[0] == 0 ? 256 : e[0];
    const int height = e[1] == 0 ? 256 : e[1];
    EXPECT_EQ(width, height);
    // Bytes 6 and 7 of an entry are its bit count.
    EXPECT_EQ(e[6] | (e[7] << 8), 32) << "bits per pixel of the " << width << " pixel icon";
    sizes.insert(width);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
}

TEST(SkinResource, EveryIconSizeLoads) {
  for (int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    ScopedIcon icon(static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(skin_package::kIconId), IMAGE_ICON, size, size, 0)));
    ASSERT_TRUE(icon.valid()) << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon.unsafe_get(), &info));
    // GetIconInfo hands back new bitmaps that the caller must delete. Wrapping them at once frees
    // them even when a later ASSERT returns early.
    ScopedGdiObject color(info.hbmColor);
    ScopedGdiObject mask(info.hbmMask);
    BITMAP bitmap{};
    ASSERT_TRUE(color.valid());
    ASSERT_NE(GetObjectA(color.unsafe_get(), sizeof bitmap, &bitmap), 0);
    // The color bitmap's size shows whether the image loaded at that size came from the group or
    // was stretched from another.
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(bitmap.bmHeight, size);
  }
}

}  // namespace
