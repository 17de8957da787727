/*
 * Reads back what an installation leaves behind. Link files are loaded through the shell link
 * object, and values are read from the 32-bit view of HKLM. RemoveAll deletes both and ignores
 * failures. ExpectLink combines ReadLink with the fixed expectations of a product link.
 */
#include "system/testing/install_records.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "system/scoped_handle.h"

namespace install_records {

using Microsoft::WRL::ComPtr;

::testing::AssertionResult ReadLink(const std::string& linkPath, LinkContents& out) {
  // This is declared first, so the two interface pointers are released before COM is
  // uninitialised.
  ScopedComInit com;
  ComPtr<IShellLinkA> link;
  ComPtr<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))) ||
      FAILED(link.As(&file))) {
    return ::testing::AssertionFailure() << "no shell link object";
  }
  // Each byte is widened to one UTF-16 unit, so only ASCII paths arrive unchanged.
  const std::wstring widePath(linkPath.begin(), linkPath.end());
  if (FAILED(file->Load(widePath.c_str(), STGM_READ))) {
    return ::testing::AssertionFailure() << "cannot load " << linkPath;
  }
  char text[MAX_PATH] = {};
  // One buffer serves every getter. Each result is copied into out before the next call overwrites
  // it.
  link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
  out.target = text;
  link->GetWorkingDirectory(text, MAX_PATH);
  out.workingFolder = text;
  link->GetIconLocation(text, MAX_PATH, &out.iconIndex);
  out.iconFile = text;
  link->GetDescription(text, MAX_PATH);
  out.description = text;
  return ::testing::AssertionSuccess();
}

namespace {

ScopedRegKey Open(const char* keyPath) {
  HKEY key = nullptr;
  // Without a key this returns an invalid handle, which RegistryText and KeyExists test through
  // operator bool.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return ScopedRegKey();
  }
  return ScopedRegKey(key);
}

}  // namespace

std::optional<std::string> RegistryText(const char* keyPath, const char* name) {
  ScopedRegKey key = Open(keyPath);
  if (!key) return std::nullopt;
  char data[4096] = {};
  // One byte is held back, so the last byte of data stays zero even for a value stored without a
  // terminator. std::string(data) then stops at the first zero.
  DWORD size = sizeof(data) - 1;
  if (RegQueryValueExA(key.unsafe_get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::string(data);
}

bool KeyExists(const char* keyPath) { return static_cast<bool>(Open(keyPath)); }

void RemoveAll() {
  DeleteFileA(kDesktopLink);
  DeleteFileA(kStartMenuLink);
  // Both views are cleared because a key may have been written to either. Errors, including a key
  // that does not exist, are ignored.
  for (const char* path : {kInstallKey, kUninstallKey}) {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path, view, 0);
  }
}

void ExpectLink(const std::string& linkPath, const std::string& target, const std::string& folder) {
  LinkContents link;
  ASSERT_TRUE(ReadLink(linkPath, link));
  EXPECT_EQ(link.target, target) << linkPath;
  EXPECT_EQ(link.workingFolder, folder) << linkPath;
  EXPECT_EQ(link.iconFile, target) << linkPath;
  EXPECT_EQ(link.iconIndex, 0) << linkPath;
  // These are the same bytes shortcuts.cc writes as its description.
  EXPECT_EQ(link.description, "\xC3\xE8\xCA\xF6") << linkPath;
}

}  // namespace install_records
