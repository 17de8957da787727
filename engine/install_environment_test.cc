// The installer runs elevated with the environment and the current drive of
// whoever started it. Every variable that the libraries linked into it could
// read (OpenSSL, libcurl, the C runtime) is set here to something hostile, one
// at a time, for a whole installation in a process of its own (OpenSSL and
// libcurl read their settings once per process): each must change nothing,
// neither the requests the services receive, nor the files installed, nor
// anything outside the install folder. A configuration file planted where
// OpenSSL's compiled-in folder resolves is tried the same way.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "engine/testing/install_run_fixture.h"
#include "system/scoped_handle.h"
#include "system/text_conversion.h"
#include "tests/support/scratch.h"
#include "tests/support/standins_client.h"

namespace install_test {
namespace {

constexpr char kChildTest[] = "InstallRunTest.DISABLED_OneInstallationForTheEnvironmentTest";
// Where the child writes what its installation did (a variable of the test's
// own, read only by the child test).
constexpr char kReportVariable[] = "MARROWTIDE_TEST_ENVIRONMENT_REPORT";
constexpr char kOffered[] = "/t/environment.zip";

// A configuration that makes every handshake with the stand-ins fail when
// it is read: their certificates are ECDSA, and it allows RSA signatures only.
constexpr char kHandshakeBreakingConfig[] =
    "openssl_conf = hostile_init\n"
    "[hostile_init]\n"
    "ssl_conf = hostile_ssl\n"
    "[hostile_ssl]\n"
    "system_default = hostile_defaults\n"
    "[hostile_defaults]\n"
    "SignatureAlgorithms = rsa_pss_rsae_sha256:RSA+SHA256\n";

// What an installation did, as text: the job's outcome, then every entry of
// the install folder with its size and times.
std::string Describe(const RunSeen& seen, const std::string& folder) {
  std::string text = "result " + std::to_string(seen.result) + "\nstatuses";
  for (const StatusSeen& s : seen.statuses) text += " " + std::to_string(s.status);
  text += "\nversion " + seen.version + "\n";
  for (const std::string& name : scratch::ListTree(folder)) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA((folder + "\\" + name).c_str(), GetFileExInfoStandard, &data);
    text += name + " size " + std::to_string(data.nFileSizeLow);
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const ULONGLONG written = (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
      text += " written " + std::to_string(written);
    }
    text += "\n";
  }
  return text;
}

// The child's part: one whole installation of the good package from the
// offered location, described into the report file. Run only by the test
// below, in a process of its own.
TEST_F(InstallRunTest, DISABLED_OneInstallationForTheEnvironmentTest) {
  // Copied: the runtime's environment may be rebuilt during the run.
  const char* variable = std::getenv(kReportVariable);
  ASSERT_NE(variable, nullptr);
  const std::string report = variable;
  const std::string offered = standins::BaseUrl("download") + kOffered;
  Offer(offered, "8.0.1");
  standins::SetRoute("download", kOffered, Package("good.zip"));
  const std::string folder = MakeInstallFolder("environment");
  const RunSeen seen = Run(folder);
  ASSERT_TRUE(scratch::WriteFile(report, Describe(seen, folder)));
}

// What the services received from one installation.
std::string Received() {
  std::string text;
  for (const auto& [service, path] : std::vector<std::pair<std::string, std::string>>{
           {"update", "/getversion"}, {"report", "/install_start"}, {"report", "/install_end"},
           {"download", kOffered}, {"download", kBuiltInPath}}) {
    const int count = standins::RequestCount(service, path);
    text += service + path + " " + std::to_string(count);
    for (int i = 0; i < count; ++i) text += " [" + standins::RequestHeader(service, path, i, "Authorization") + "]";
    text += "\n";
  }
  return text;
}

// The environment block of this process with the variable name set to value
// (none: as it is).
std::wstring EnvironmentWith(const std::string& name, const std::string& value) {
  std::wstring block;
  const std::wstring wideName = AnsiToWide(name);
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
    const std::wstring text = entry;
    const size_t equals = text.find(L'=', 1);
    if (!wideName.empty() && equals == wideName.size() &&
        CompareStringOrdinal(text.c_str(), static_cast<int>(equals), wideName.c_str(), -1, TRUE) == CSTR_EQUAL) {
      continue;
    }
    block += text;
    block += L'\0';
  }
  FreeEnvironmentStringsW(strings);
  if (!wideName.empty()) {
    block += wideName + L"=" + AnsiToWide(value);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// Runs the child's installation in a process of its own with name=value in
// its environment (none when name is empty); what it did and what the
// services received, or why there is nothing to compare.
std::string InstallationWith(const std::string& name, const std::string& value, const std::string& reportPath) {
  scratch::RemoveTree(reportPath);
  std::wstring environment = EnvironmentWith(name, value);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + AnsiToWide(kChildTest) +
                         L" --gtest_also_run_disabled_tests";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), nullptr, &startup, &process)) {
    return "the child could not be started: " + std::to_string(GetLastError());
  }
  ScopedKernelHandle child(process.hProcess);
  ScopedKernelHandle thread(process.hThread);
  WaitForSingleObject(child.unsafe_get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.unsafe_get(), &code);
  if (code != 0) return "the child's installation ended with " + std::to_string(code);
  return scratch::ReadFile(reportPath) + Received();
}

// The folder that OpenSSL compiled in for its configuration, as a Windows
// program resolves it (a path without a drive lies on the current one).
std::string CompiledInConfigFolder() {
  std::string dir = OpenSSL_version(OPENSSL_DIR);  // OPENSSLDIR: "PATH"
  const size_t open = dir.find('"');
  const size_t close = dir.rfind('"');
  if (open == std::string::npos || close <= open) return std::string();
  dir = dir.substr(open + 1, close - open - 1);
  for (char& c : dir) {
    if (c == '/') c = '\\';
  }
  return dir;
}

// Makes every folder of path.
void MakeFolders(const std::string& path) {
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
}

struct Hostile {
  const char* name;   // the variable; empty: none, planted stands alone
  std::string value;
  // A file planted (path, content) for the length of the case, and removed after it.
  std::pair<std::string, std::string> planted = {};
};

TEST(InstallEnvironmentTest, NothingTheLibrariesCouldReadChangesAnInstallation) {
  const std::string area = scratch::Dir("hostile");
  const std::string config = area + "\\openssl.cnf";
  ASSERT_TRUE(scratch::WriteFile(config, kHandshakeBreakingConfig));
  for (const char* folder : {"\\certs", "\\modules", "\\engines", "\\home", "\\include"}) {
    CreateDirectoryA((area + folder).c_str(), nullptr);
  }
  // Any other CA's certificate would do: this one is a file of junk, which
  // OpenSSL would refuse if it read it as the trust anchors.
  ASSERT_TRUE(scratch::WriteFile(area + "\\certs\\ca.pem", "-----BEGIN CERTIFICATE-----\nnot one\n"));
  ASSERT_TRUE(scratch::WriteFile(area + "\\home\\.netrc", "machine 127.0.0.1 login hostile password secret\n"));
  ASSERT_TRUE(scratch::WriteFile(area + "\\home\\_netrc", "machine 127.0.0.1 login hostile password secret\n"));
  ASSERT_TRUE(scratch::WriteFile(area + "\\include\\x.cnf", kHandshakeBreakingConfig));
  const std::vector<std::string> areaBefore = scratch::ListTree(area);
  const std::string report = scratch::Dir("environment-report") + "\\report.txt";
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(MARROWTIDE_DEAD_PROXY_PORT);
  const std::string compiledIn = CompiledInConfigFolder();
  ASSERT_FALSE(compiledIn.empty());

  // The children find their report's place in the environment they inherit.
  ASSERT_TRUE(SetEnvironmentVariableA(kReportVariable, report.c_str()));
  const std::string baseline = InstallationWith("", "", report);
  ASSERT_NE(baseline.find("result 1\nstatuses 1 2 3 4 5 10\n"), std::string::npos) << baseline;

  const Hostile cases[] = {
      // OpenSSL
      {"OPENSSL_CONF", config},
      {"OPENSSL_CONF_INCLUDE", area + "\\include"},
      {"OPENSSL_MODULES", area + "\\modules"},
      {"OPENSSL_ENGINES", area + "\\engines"},
      {"SSL_CERT_FILE", area + "\\certs\\ca.pem"},
      {"SSL_CERT_DIR", area + "\\certs"},
      // Every processor feature claimed: code for instructions this one may lack.
      {"OPENSSL_ia32cap", "0xffffffffffffffff:0xffffffffffffffff"},
      {"OPENSSL_WIN32_UTF8", "1"},
      {"RANDFILE", area + "\\rand.bin"},
      {"HOME", area + "\\home"},
      {"", "", {compiledIn + "\\openssl.cnf", kHandshakeBreakingConfig}},
      // libcurl
      {"SSLKEYLOGFILE", area + "\\keys.txt"},
      {"CURL_HOME", area + "\\home"},
      {"CURL_SSL_BACKEND", "schannel"},
      {"http_proxy", deadProxy},
      {"https_proxy", deadProxy},
      {"HTTPS_PROXY", deadProxy},
      {"all_proxy", deadProxy},
      {"ALL_PROXY", deadProxy},
      {"no_proxy", "*"},
      {"NO_PROXY", "*"},
      // The C runtime: the local time that ZIP entries' times are read in.
      {"TZ", "XYZ-11"},
  };
  for (const Hostile& c : cases) {
    const std::string label = *c.name ? c.name : "planted " + c.planted.first;
    SCOPED_TRACE(label);
    if (!c.planted.first.empty()) {
      MakeFolders(c.planted.first.substr(0, c.planted.first.rfind('\\')));
      ASSERT_TRUE(scratch::WriteFile(c.planted.first, c.planted.second));
    }
    const std::string seen = InstallationWith(c.name, c.value, report);
    if (!c.planted.first.empty()) scratch::RemoveTree(c.planted.first);
    EXPECT_EQ(seen, baseline) << "the installation changed";
    EXPECT_EQ(scratch::ListTree(area), areaBefore) << "a file was written where the variable pointed";
  }
  SetEnvironmentVariableA(kReportVariable, nullptr);
  scratch::RemoveTree(area);
}

}  // namespace
}  // namespace install_test
