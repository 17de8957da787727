// The current user's proxy settings, read the way Windows programs read them
// (WinHTTP), behind an interface that tests replace.
#pragma once

#include <atomic>
#include <optional>
#include <string>

// What the user's settings say (WinHttpGetIEProxyConfigForCurrentUser). Texts
// are UTF-8, exactly as Windows keeps them.
struct UserProxySettings {
  bool autoDetect = false;    // find a configuration script on the network (WPAD)
  std::string autoConfigUrl;  // the configuration script's URL (PAC); empty: none
  std::string proxy;          // fixed proxy list ("host:port", "http=h:p;https=h:p"); empty: none
  std::string bypass;         // hosts reached directly ("<local>;*.corp;10.*"); ';'-separated
};

// What a configuration script answered for one URL (WinHttpGetProxyForUrl).
struct ScriptAnswer {
  std::string proxy;   // proxy list as WinHTTP hands it back; empty: direct
  std::string bypass;  // bypass list that came with it; usually empty
};

// Where the proxy settings come from: Windows itself, or a test's stand-in.
class ProxySettingsSource {
 public:
  virtual ~ProxySettingsSource() = default;
  // The current user's settings; nullopt when they cannot be read.
  virtual std::optional<UserProxySettings> ReadUserSettings() = 0;
  // Runs a configuration script for url: the one at scriptUrl, or, when
  // scriptUrl is empty, the one that automatic detection finds. nullopt when no
  // script could be found, fetched or run.
  virtual std::optional<ScriptAnswer> RunScript(const std::string& url, const std::string& scriptUrl) = 0;
};

// The settings through WinHTTP. Automatic detection that found nothing is
// not tried again by the same object: on a network without WPAD every try
// costs its DHCP and DNS round trips again (up to seconds on Windows).
class WinHttpProxySettings : public ProxySettingsSource {
 public:
  std::optional<UserProxySettings> ReadUserSettings() override;
  std::optional<ScriptAnswer> RunScript(const std::string& url, const std::string& scriptUrl) override;

 private:
  std::atomic<bool> detectionFailed_{false};
};

// The source every transfer consults: the process's one WinHttpProxySettings,
// or the one a test set.
ProxySettingsSource& SystemProxySettings();

// For tests: while one exists, SystemProxySettings answers source instead of
// Windows; the previous source comes back when it goes. It must outlive
// every transfer that starts meanwhile.
class ScopedProxySettingsSourceForTesting {
 public:
  explicit ScopedProxySettingsSourceForTesting(ProxySettingsSource& source);
  ~ScopedProxySettingsSourceForTesting();
  ScopedProxySettingsSourceForTesting(const ScopedProxySettingsSourceForTesting&) = delete;
  ScopedProxySettingsSourceForTesting& operator=(const ScopedProxySettingsSourceForTesting&) = delete;

 private:
  ProxySettingsSource* previous_;
};
