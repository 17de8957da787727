/*
 * Sets the current user's proxy configuration in HKCU in both forms Windows keeps, and restores it
 * afterwards. The constructor opens both keys and records, in saved_, each of the five values it
 * will touch: its type and bytes, or that it was absent. It then writes the new plain values and a
 * DefaultConnectionSettings blob from ConnectionSettingsBlob, whose change counter is the old
 * blob's counter plus one. The destructor reopens each key and writes back or deletes every
 * recorded value. Registry errors become ADD_FAILURE rather than exceptions, and if either key
 * cannot be opened, nothing is recorded or written.
 */
#include "tests/support/user_proxy_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "system/scoped_handle.h"

namespace proxy_settings {
namespace {

constexpr char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char kConnections[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr char kBlobName[] = "DefaultConnectionSettings";

constexpr unsigned kBlobVersion = 0x46;
constexpr unsigned kFlagDirect = 1, kFlagProxy = 2, kFlagScriptUrl = 4, kFlagDetect = 8;

void AppendDword(std::vector<unsigned char>& out, unsigned value) {
  // Little-endian: 0x46 becomes the bytes 46 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void AppendCounted(std::vector<unsigned char>& out, const std::string& text) {
  // The length counts bytes and no terminator is stored: "p:8080" becomes 06 00 00 00 followed by
  // its six bytes.
  AppendDword(out, static_cast<unsigned>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

ScopedRegKey OpenKey(const std::string& path) {
  ScopedRegKey key;
  // RegCreateKeyExA creates the key when it is missing, so a fresh prefix still gets it. On
  // failure the key stays empty, and callers test it before use.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                      key.receive(), nullptr) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot open HKCU\\" << path;
  }
  return key;
}

bool Read(HKEY key, const std::string& name, unsigned long& type, std::vector<unsigned char>& data) {
  DWORD size = 0;
  // The first query passes no buffer and only learns the type and size.
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.resize(size);
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return false;
  // Resizing again keeps only the bytes the second query actually returned.
  data.resize(size);
  return true;
}

void Write(HKEY key, const std::string& name, DWORD type, const void* data, size_t size) {
  if (RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) !=
      ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot write " << name;
  }
}

void WriteText(HKEY key, const std::string& name, const std::string& text) {
  // size + 1, so that REG_SZ stores the terminating NUL.
  Write(key, name, REG_SZ, text.c_str(), text.size() + 1);
}

}  // namespace

std::vector<unsigned char> ConnectionSettingsBlob(const Settings& settings, unsigned counter) {
  // The direct flag is always set. A proxy "p:3128" with autoDetect gives 1 | 2 | 8 = 11.
  unsigned flags = kFlagDirect;
  if (!settings.proxy.empty()) flags |= kFlagProxy;
  if (!settings.autoConfigUrl.empty()) flags |= kFlagScriptUrl;
  if (settings.autoDetect) flags |= kFlagDetect;
  std::vector<unsigned char> blob;
  AppendDword(blob, kBlobVersion);
  AppendDword(blob, counter);
  AppendDword(blob, flags);
  AppendCounted(blob, settings.proxy);
  AppendCounted(blob, settings.bypass);
  AppendCounted(blob, settings.autoConfigUrl);
  blob.insert(blob.end(), 32, 0);
  return blob;
}

ScopedUserProxySettings::ScopedUserProxySettings(const Settings& settings) {
  ScopedRegKey values = OpenKey(kInternetSettings);
  ScopedRegKey connections = OpenKey(kConnections);
  // If either key is missing, saved_ stays empty and the destructor restores nothing.
  if (!values || !connections) return;
  for (const char* name : {"ProxyEnable", "ProxyServer", "ProxyOverride", "AutoConfigURL"}) {
    SavedValue saved;
    saved.key = kInternetSettings;
    saved.name = name;
    saved.present = Read(values.unsafe_get(), name, saved.type, saved.data);
    saved_.push_back(saved);
  }
  SavedValue blob;
  blob.key = kConnections;
  blob.name = kBlobName;
  blob.present = Read(connections.unsafe_get(), kBlobName, blob.type, blob.data);
  // Windows counts every change of the blob; a reader may cache by it.
  unsigned counter = 1;
  if (blob.present && blob.data.size() >= 8) {
    // The counter is read little-endian from bytes 4 to 7. An absent blob, or one shorter than 8
    // bytes, starts at 1. Byte 7 is made unsigned before the shift by 24, so its top bit is not
    // shifted into an int's sign bit.
    counter = blob.data[4] | (blob.data[5] << 8) | (blob.data[6] << 16) | (static_cast<unsigned>(blob.data[7]) << 24);
    ++counter;
  }
  saved_.push_back(blob);

  // ProxyEnable is 1 only when a proxy server is given.
  DWORD enable = settings.proxy.empty() ? 0 : 1;
  Write(values.unsafe_get(), "ProxyEnable", REG_DWORD, &enable, sizeof enable);
  WriteText(values.unsafe_get(), "ProxyServer", settings.proxy);
  WriteText(values.unsafe_get(), "ProxyOverride", settings.bypass);
  if (settings.autoConfigUrl.empty()) {
    // An unused script URL is removed, not written empty. The result is ignored because the value
    // may already be absent.
    RegDeleteValueA(values.unsafe_get(), "AutoConfigURL");
  } else {
    WriteText(values.unsafe_get(), "AutoConfigURL", settings.autoConfigUrl);
  }
  std::vector<unsigned char> bytes = ConnectionSettingsBlob(settings, counter);
  Write(connections.unsafe_get(), kBlobName, REG_BINARY, bytes.data(), bytes.size());
}

ScopedUserProxySettings::~ScopedUserProxySettings() {
  // Each value is restored in the order it was saved. A value that was absent before the test is
  // deleted.
  for (const SavedValue& saved : saved_) {
    ScopedRegKey key = OpenKey(saved.key);
    if (!key) continue;
    if (saved.present) {
      Write(key.unsafe_get(), saved.name, saved.type, saved.data.data(), saved.data.size());
    } else {
      RegDeleteValueA(key.unsafe_get(), saved.name.c_str());
    }
  }
}

}  // namespace proxy_settings
