#include "system/registry_records.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "system/clock.h"
#include "system/scoped_handle.h"

namespace {

// The 32-bit view, named explicitly: a 32-bit process gets it by default, and
// saying so keeps the keys where the next run of the installer reads them.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// Each value is read into a buffer of this size; a text that needs more
// (with its terminator) counts as unreadable.
constexpr DWORD kReadBufferSize = 512;

// A pause after the records are written, before the job reports success.
constexpr unsigned kSettleMilliseconds = 500;

ScopedRegKey OpenForWriting(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_WRITE | kView, &key) != ERROR_SUCCESS) {
    return ScopedRegKey();
  }
  return ScopedRegKey(key);
}

// Opens the key for writing, creating it first when it does not exist yet.
ScopedRegKey OpenOrCreateForWriting(const std::string& path) {
  ScopedRegKey key = OpenForWriting(path);
  if (key) return key;
  HKEY created = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE | kView, nullptr, &created, nullptr) != ERROR_SUCCESS) {
    return ScopedRegKey();
  }
  {
    // Only the key's existence was wanted: the creation handle is closed
    // unused and the key opened again like an existing one.
    ScopedRegKey unused(created);
  }
  return OpenForWriting(path);
}

bool SetText(const ScopedRegKey& key, const char* name, const std::string& text) {
  return RegSetValueExA(key.unsafe_get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// Sets the values in order and stops at the first that cannot be written.
bool SetTexts(const std::string& path, std::initializer_list<std::pair<const char*, std::string>> values) {
  ScopedRegKey key = OpenOrCreateForWriting(path);
  if (!key) return false;
  for (const auto& [name, text] : values) {
    if (!SetText(key, name, text)) return false;
  }
  return true;
}

// The value's text up to its first NUL; false when it is missing or does not
// fit the buffer together with a terminator.
bool ReadText(const ScopedRegKey& key, const char* name, std::string& out) {
  char buffer[kReadBufferSize] = {};
  DWORD size = sizeof(buffer);
  if (RegQueryValueExA(key.unsafe_get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Data stored without a terminator may fill the buffer to its last byte.
  const void* end = std::memchr(buffer, '\0', sizeof(buffer));
  if (end == nullptr) return false;
  out.assign(buffer, static_cast<const char*>(end) - buffer);
  return true;
}

// Registry paths of the two keys, relative to HKEY_LOCAL_MACHINE.
std::string InstallKeyPath(const std::string& productName) { return "Software\\" + productName; }

std::string UninstallKeyPath(const std::string& productName) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productName;
}

}  // namespace

bool WriteInstallRegistry(const InstallRecord& record) {
  if (!SetTexts(InstallKeyPath(record.productName), {
                                                        {"InstallDir", record.installBaseFolder},
                                                        {"Version", record.version},
                                                        {"AllUser", "1"},
                                                    })) {
    return false;
  }
  // The uninstaller path is quoted: Windows parses it as a command line, and
  // unquoted it would run a program planted at a shorter prefix that ends
  // at a space ("C:\Program.exe").
  if (!SetTexts(UninstallKeyPath(record.productName), {
                                                          {"DisplayName", record.productName},
                                                          {"UninstallString", "\"" + record.uninstaller + "\""},
                                                          {"DisplayIcon", record.productExe},
                                                          {"Publisher", record.publisher},
                                                          {"HelpLink", record.helpLink},
                                                          {"DisplayVersion", record.version},
                                                          {"InstallLocation", record.installFolder},
                                                      })) {
    return false;
  }
  SleepMilliseconds(kSettleMilliseconds);
  return true;
}

int ReadInstallRegistry(const std::string& productName, std::string& installDir, std::string& version) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, InstallKeyPath(productName).c_str(), 0, KEY_READ | kView, &raw) !=
      ERROR_SUCCESS) {
    return -1;
  }
  ScopedRegKey key(raw);
  if (!ReadText(key, "InstallDir", installDir)) return -1;
  if (!ReadText(key, "Version", version)) return -1;
  return 0;
}
