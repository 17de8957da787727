#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "engine/install.h"
#include "engine/install_context.h"
#include "engine/install_observer.h"
#include "net/http_transfer.h"

namespace {

struct Mapping {
  int percent;
  int overall;
};

// A job of its own (never run) whose observer collects the overall values.
class ProgressTest : public testing::Test {
 protected:
  ProgressTest() : job_(ContextForBaseFolder("C:\\Apps"), observer_) {
    observer_.progressCallback = [this](int overall, const std::string& text) {
      EXPECT_TRUE(text.empty());
      seen_.push_back(overall);
    };
    observer_.statusCallback = [](int status) { ADD_FAILURE() << "status " << status; };
  }

  std::vector<int> Overall(void (Install::*report)(int), const std::vector<Mapping>& cases) {
    seen_.clear();
    for (const Mapping& m : cases) (job_.*report)(m.percent);
    return seen_;
  }

  static std::vector<int> Expected(const std::vector<Mapping>& cases) {
    std::vector<int> out;
    for (const Mapping& m : cases) out.push_back(m.overall);
    return out;
  }

  CallbackObserver observer_;
  Install job_;
  std::vector<int> seen_;
};

TEST_F(ProgressTest, DownloadFillsFiveToEightyFive) {
  // Truncated toward zero, never clamped.
  const std::vector<Mapping> cases = {{0, 5}, {1, 5}, {2, 6}, {50, 45}, {99, 84}, {100, 85}, {110, 93}, {-10, -3}};
  EXPECT_EQ(Overall(&Install::ReportDownloadProgress, cases), Expected(cases));
}

TEST_F(ProgressTest, UnpackFillsEightyFiveToHundred) {
  const std::vector<Mapping> cases = {{0, 85}, {6, 85}, {7, 86}, {40, 91}, {50, 92}, {100, 100}, {120, 103}};
  EXPECT_EQ(Overall(&Install::ReportUnpackProgress, cases), Expected(cases));
}

// The transfer's progress function, given the sink the job hands its
// downloads, reaches the observer on the download's share of the bar.
TEST_F(ProgressTest, TransferProgressReachesTheObserverThroughTheJobsSink) {
  struct Case {
    double total;
    double now;
    std::vector<int> overall;
  };
  const Case cases[] = {
      {0, 0, {}},       {0, 500, {}},  // no length announced
      {500, 0, {}},     {1000, 1, {5}},  // 0 % of the download
      {3, 1, {31}},     // 33 % -> trunc(33 * 0.8 + 5)
      {3, 2, {57}},     // 66 %, not rounded up to 67 (which gives 58)
      {200, 200, {85}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.now) + " of " + std::to_string(c.total));
    seen_.clear();
    ProgressSink sink = job_.DownloadProgressSink();
    EXPECT_EQ(OnDownloadProgress(&sink, c.total, c.now, 0, 0), 0);
    EXPECT_EQ(seen_, c.overall);
  }
}

// The bar's value at each status, and at each phase's ends: one scale.
TEST(InstallObserverScale, StatusesSitAtThePhasesEnds) {
  const std::pair<int, std::optional<int>> cases[] = {
      {Started, 2},
      {Downloading, 5},
      {Unpacking, 85},
      {CreatingShortcuts, 95},
      {Registering, 98},
      {Finished, std::nullopt},
      {DownloadFailed, std::nullopt},
      {UnpackFailed, std::nullopt},
      {0, std::nullopt},  // never reported
      {7, std::nullopt},
  };
  for (const auto& [status, overall] : cases) {
    EXPECT_EQ(InstallObserver::OverallProgressAt(status), overall) << status;
  }
  using Scale = InstallObserver;
  EXPECT_EQ(Scale::OverallProgressAt(Downloading), Scale::OverallProgress(InstallPhase::Download, 0));
  EXPECT_EQ(Scale::OverallProgress(InstallPhase::Download, 100), Scale::OverallProgress(InstallPhase::Unpack, 0));
  EXPECT_EQ(Scale::OverallProgressAt(Unpacking), Scale::OverallProgress(InstallPhase::Unpack, 0));
  EXPECT_EQ(Scale::OverallProgress(InstallPhase::Unpack, 100), 100);
}

// A callback observer whose callbacks were not set swallows the reports.
TEST(CallbackObserverTest, UnsetCallbacksAreNotCalled) {
  CallbackObserver observer;
  observer.ReportStatus(Started);
  observer.ReportProgress(InstallPhase::Download, 50);
  int statuses = 0;
  std::vector<std::pair<int, std::string>> progress;
  observer.statusCallback = [&](int status) { statuses += status; };
  observer.progressCallback = [&](int overall, const std::string& text) { progress.emplace_back(overall, text); };
  observer.ReportStatus(Unpacking);
  observer.ReportProgress(InstallPhase::Unpack, 50);
  EXPECT_EQ(statuses, Unpacking);
  EXPECT_EQ(progress, (std::vector<std::pair<int, std::string>>{{92, ""}}));
}

// The context of a run into D:\Apps: the install folder under it and the
// product profile's values; and the registry records such a run leaves.
TEST(InstallContextTest, BaseFolderGivesTheInstallFolderAndTheRecords) {
  const InstallContext context = ContextForBaseFolder("D:\\Apps");
  EXPECT_EQ(context.installBaseFolder, "D:\\Apps");
  EXPECT_EQ(context.installFolder, "D:\\Apps\\Marrowtide");
  EXPECT_EQ(context.productName, "Marrowtide");
  EXPECT_EQ(context.productPublisher, "Marrowtide Technology Co., Ltd");
  EXPECT_EQ(context.productVersion, "7.2.190");
  EXPECT_EQ(context.productHomePage, std::string("https://") + build_settings::kWebHost);
  EXPECT_EQ(context.packageUrl, std::string("https://") + build_settings::kDownloadHost + "/products/marrowtide.zip");
  // A drive root written with its backslash keeps it: Windows reads the
  // doubled backslash as one.
  EXPECT_EQ(ContextForBaseFolder("D:\\").installFolder, "D:\\\\Marrowtide");

  const InstallRecord record = RecordOf(context, "8.0.1");
  EXPECT_EQ(record.productName, "Marrowtide");
  EXPECT_EQ(record.installBaseFolder, "D:\\Apps");
  EXPECT_EQ(record.version, "8.0.1");
  EXPECT_EQ(record.installFolder, "D:\\Apps\\Marrowtide");
  EXPECT_EQ(record.uninstaller, "D:\\Apps\\Marrowtide\\unins000.exe");
  EXPECT_EQ(record.productExe, "D:\\Apps\\Marrowtide\\Marrowtide.exe");
  EXPECT_EQ(record.publisher, "Marrowtide Technology Co., Ltd");
  EXPECT_EQ(record.helpLink, std::string("https://") + build_settings::kWebHost);
}

}  // namespace
