// The current user's proxy settings in the test prefix's registry, where
// Windows keeps them, written for the length of one test.
#pragma once

#include <string>
#include <vector>

namespace proxy_settings {

// What the Internet Options' connection page would show.
struct Settings {
  bool autoDetect = false;    // "Automatically detect settings" (WPAD)
  std::string autoConfigUrl;  // "Use automatic configuration script"; empty: off
  std::string proxy;          // "Use a proxy server"; empty: off
  std::string bypass;         // its exceptions, ';'-separated, "<local>" for local names
};

// The binary value Connections\DefaultConnectionSettings for settings:
// version 0x46, the change counter, the flags (1 direct, 2 proxy, 4 script
// URL, 8 detection), then the proxy, the bypass list and the script URL, each
// a 32-bit length and its bytes, then zeros where Windows keeps what it
// detected last.
std::vector<unsigned char> ConnectionSettingsBlob(const Settings& settings, unsigned counter);

// Writes settings in both forms under the current user's key
// Software\Microsoft\Windows\CurrentVersion\Internet Settings: the values ProxyEnable, ProxyServer,
// ProxyOverride and AutoConfigURL, and the binary DefaultConnectionSettings
// that WinHTTP reads. The destructor puts back every one of those values as
// it was (or removes it when there was none). Fails the current test
// (ADD_FAILURE) when the registry refuses a write.
class ScopedUserProxySettings {
 public:
  explicit ScopedUserProxySettings(const Settings& settings);
  ~ScopedUserProxySettings();
  ScopedUserProxySettings(const ScopedUserProxySettings&) = delete;
  ScopedUserProxySettings& operator=(const ScopedUserProxySettings&) = delete;

 private:
  struct SavedValue {
    std::string key;   // below HKCU
    std::string name;
    bool present = false;
    unsigned long type = 0;
    std::vector<unsigned char> data;
  };
  std::vector<SavedValue> saved_;
};

}  // namespace proxy_settings
