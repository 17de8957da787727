#include "net/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <string>

#include "system/scoped_handle.h"
#include "system/text_conversion.h"

namespace {

// Texts that WinHTTP allocated for the caller with GlobalAlloc.
struct GlobalTextTraits {
  using Handle = LPWSTR;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { GlobalFree(h); }
};
using ScopedGlobalText = ScopedHandle<GlobalTextTraits>;

// WinHTTP sessions.
struct WinHttpHandleTraits {
  using Handle = HINTERNET;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { WinHttpCloseHandle(h); }
};
using ScopedWinHttpHandle = ScopedHandle<WinHttpHandleTraits>;

// A text WinHTTP handed over (null for none) in UTF-8.
std::string Utf8(LPCWSTR wide) { return wide ? WideToUtf8(wide) : std::string(); }

// How long fetching a configuration script may take at each step; WinHTTP's
// own limits (up to a minute for connecting) would hold the installer's page.
constexpr int kScriptStepTimeoutMs = 5000;

std::atomic<ProxySettingsSource*> g_testSource{nullptr};

}  // namespace

std::optional<UserProxySettings> WinHttpProxySettings::ReadUserSettings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  ScopedGlobalText scriptUrl(config.lpszAutoConfigUrl);
  ScopedGlobalText proxy(config.lpszProxy);
  ScopedGlobalText bypass(config.lpszProxyBypass);
  UserProxySettings settings;
  settings.autoDetect = config.fAutoDetect != FALSE;
  settings.autoConfigUrl = Utf8(scriptUrl.unsafe_get());
  settings.proxy = Utf8(proxy.unsafe_get());
  settings.bypass = Utf8(bypass.unsafe_get());
  return settings;
}

std::optional<ScriptAnswer> WinHttpProxySettings::RunScript(const std::string& url, const std::string& scriptUrl) {
  bool detect = scriptUrl.empty();
  if (detect && detectionFailed_) return std::nullopt;
  // The session only carries the script's download: WinHTTP fetches the
  // script itself, directly.
  ScopedWinHttpHandle session(
      WinHttpOpen(L"Marrowtide", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  WinHttpSetTimeouts(session.unsafe_get(), kScriptStepTimeoutMs, kScriptStepTimeoutMs, kScriptStepTimeoutMs,
                     kScriptStepTimeoutMs);

  std::wstring wideUrl = Utf8ToWide(url);
  std::wstring wideScriptUrl = Utf8ToWide(scriptUrl);
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (detect) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = wideScriptUrl.c_str();
  }
  WINHTTP_PROXY_INFO info = {};
  // A script server that asks for a login gets the user's own credentials,
  // but only after it asked (WinHTTP's documented order).
  BOOL found = WinHttpGetProxyForUrl(session.unsafe_get(), wideUrl.c_str(), &options, &info);
  if (!found && GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
    options.fAutoLogonIfChallenged = TRUE;
    found = WinHttpGetProxyForUrl(session.unsafe_get(), wideUrl.c_str(), &options, &info);
  }
  if (!found) {
    if (detect && GetLastError() == ERROR_WINHTTP_AUTODETECTION_FAILED) detectionFailed_ = true;
    return std::nullopt;
  }
  ScopedGlobalText proxy(info.lpszProxy);
  ScopedGlobalText bypass(info.lpszProxyBypass);
  ScriptAnswer answer;
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    answer.proxy = Utf8(proxy.unsafe_get());
    answer.bypass = Utf8(bypass.unsafe_get());
  }
  return answer;
}

ProxySettingsSource& SystemProxySettings() {
  if (ProxySettingsSource* source = g_testSource.load()) return *source;
  static WinHttpProxySettings windows;
  return windows;
}

ScopedProxySettingsSourceForTesting::ScopedProxySettingsSourceForTesting(ProxySettingsSource& source)
    : previous_(g_testSource.exchange(&source)) {}

ScopedProxySettingsSourceForTesting::~ScopedProxySettingsSourceForTesting() { g_testSource.store(previous_); }
