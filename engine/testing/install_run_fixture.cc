#include "engine/testing/install_run_fixture.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "engine/install_context.h"
#include "system/file_helpers.h"
#include "system/testing/install_records.h"
#include "tests/support/scratch.h"

namespace install_test {

std::string HostPackage(const std::string& name) { return std::string(MARROWTIDE_BUILD_DIR) + "/packages/" + name; }

unsigned PackageSize(const std::string& name) { return FileSizeOf(scratch::FromHost(HostPackage(name))); }

standins::Route Package(const std::string& name) {
  standins::Route route;
  route.file = HostPackage(name);
  route.contentType = "application/zip";
  return route;
}

standins::Route Body(const std::string& body) {
  standins::Route route;
  route.body = body;
  return route;
}

void Offer(const std::string& location, const std::string& version) {
  // The location and version are pasted into the JSON unescaped, so they must hold no quotes or
  // backslashes.
  standins::Route reply =
      Body("{\"code\":0,\"msg\":\"ok\",\"durl\":\"" + location + "\",\"newver\":\"" + version + "\"}");
  reply.contentType = "application/json";
  standins::SetRoute("update", "/getversion", reply);
}

std::string TempFolder() {
  char buffer[MAX_PATH + 2] = {};
  // GetTempPathA returns the copied length, or the size it needs when the buffer is too small;
  // that case and failure (0) both give an empty string.
  DWORD length = GetTempPathA(sizeof buffer, buffer);
  return length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::vector<std::string> TempZips() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  // The pattern relies on TempFolder's trailing backslash.
  HANDLE find = FindFirstFileA((TempFolder() + "*.zip").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  // FindFirstFileA promises no order; sorting lets tests compare lists.
  std::sort(names.begin(), names.end());
  return names;
}

void InstallRunTest::SetUp() {
  standins::Reset();
  install_records::RemoveAll();
}

void InstallRunTest::TearDown() {
  // Later tests (the wizard's among them) must not find this installation.
  install_records::RemoveAll();
}

void InstallRunTest::RecordPause(unsigned ms) {
  if (!seen_) {
    ADD_FAILURE() << "a pause of " << ms << " ms outside a run";
    return;
  }
  // Each pause is tagged with the status reported just before it.
  seen_->pauses.emplace_back(seen_->LastStatus(), ms);
  if (onPause) onPause(seen_->LastStatus(), ms);
}

std::string InstallRunTest::MakeInstallFolder(const std::string& name) {
  std::string folder = scratch::Dir(name) + "\\Marrowtide";
  CreateDirectoryA(folder.c_str(), nullptr);
  EXPECT_TRUE(WriteFileBytes(folder + "\\.lifile", "09", 2));
  return folder;
}

RunSeen InstallRunTest::Run(const std::string& folder) {
  RunSeen seen;
  CallbackObserver observer;
  // The base folder is everything before the last backslash: C:\marrowtide-tests\a\Marrowtide
  // gives C:\marrowtide-tests\a.
  InstallContext context = ContextForBaseFolder(folder.substr(0, folder.rfind('\\')));
  EXPECT_EQ(context.installFolder, folder) << "an install folder is its base folder + \\Marrowtide";
  Install job(std::move(context), observer);
  observer.statusCallback = [this, &seen, &job](int status) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Snapshot at this status: end reports so far, whether the package file, both shortcuts and
    // the install key exist, and a timestamp.
    seen.statuses.push_back({status, standins::RequestCount("report", "/install_end"),
                             !job.packagePath().empty() && scratch::Exists(job.packagePath()),
                             scratch::Exists(install_records::kDesktopLink) &&
                                 scratch::Exists(install_records::kStartMenuLink),
                             install_records::KeyExists(install_records::kInstallKey), now.QuadPart});
    if (onStatus) onStatus(status);
  };
  observer.progressCallback = [&seen](int overall, const std::string& text) {
    EXPECT_EQ(text, "");
    seen.progress.emplace_back(seen.LastStatus(), overall);
  };
  {
    // Pauses and onStatus/onPause see this run while it lasts, however it ends.
    struct Running {
      InstallRunTest& test;
      ~Running() { test.seen_ = nullptr, test.job_ = nullptr; }
    } running{*this};
    seen_ = &seen;
    job_ = &job;
    seen.result = job.Run();
  }
  // Read after the guard cleared the pointers, from the job that is still alive.
  seen.packagePath = job.packagePath();
  seen.version = job.productVersion();
  return seen;
}

}  // namespace install_test
