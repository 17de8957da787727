#include "engine/extraction_listener.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive/seven_zip_extractor.h"
#include "engine/install.h"
#include "system/file_helpers.h"
#include "system/text_conversion.h"
#include "tests/support/scratch.h"

namespace {

// Collects the overall values that a job (never run) passes to its observer
// for the percents of its unpack sink, which the listener is given.
class OverallRecorder {
 public:
  OverallRecorder() : job_(ContextForBaseFolder("C:\\Apps"), observer_) {
    observer_.progressCallback = [this](int overall, const std::string&) { values.push_back(overall); };
  }
  ProgressSink sink() { return job_.UnpackProgressSink(); }
  std::vector<int> values;

 private:
  CallbackObserver observer_;
  Install job_;
};

struct Step {
  uint64_t total;     // announced by the kit
  uint64_t consumed;  // then one progress notification
  std::vector<int> overall;
};

TEST(SProgressCallback, MapsConsumedBytesOntoTheUnpackShare) {
  const uint64_t MiB = 1 << 20;
  const Step steps[] = {
      {5 * MiB - 1, 5 * MiB - 1, {}},      // below the threshold: nothing
      {5 * MiB, 0, {}},                    // nothing consumed yet
      {5 * MiB, 5 * MiB / 2, {92}},        // 50 %
      {10 * MiB, 4 * MiB, {91}},           // a package packed to 40 % ends here
      {6 * MiB, 6 * MiB, {100}},
      {10 * MiB, 12 * MiB, {103}},  // more consumed than unpacked: not clamped
      {10 * MiB, 10 * MiB - 1, {99}},
  };
  for (const Step& s : steps) {
    OverallRecorder recorder;
    SProgressCallback listener(recorder.sink());
    listener.OnArchiveTotal(L"package.zip", s.total);
    listener.OnArchiveProgress(s.consumed, 123);
    EXPECT_EQ(recorder.values, s.overall) << s.total << " " << s.consumed;
  }
  OverallRecorder recorder;
  SProgressCallback unannounced(recorder.sink());
  unannounced.OnArchiveProgress(100, 100);  // no total yet: it is 0
  EXPECT_EQ(recorder.values, std::vector<int>{});
}

struct PackageCase {
  const char* package;
  bool reports;
  double packedShare;  // of the unpacked total; -1: ends at 100
};

TEST(SProgressCallback, FollowsRealExtractions) {
  const PackageCase cases[] = {
      {"below_5m.zip", false, 0},
      {"at_5m.zip", true, -1},
      {"stored_6m.zip", true, -1},
      {"deflated_6m.zip", true, 0.4},
  };
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(c.package);
    std::string package = scratch::FromHost(std::string(MARROWTIDE_BUILD_DIR) + "/packages/" + c.package);
    OverallRecorder recorder;
    SProgressCallback listener(recorder.sink());
    SevenZip::SevenZipExtractor extractor;
    extractor.SetArchivePath(AnsiToWide(package));
    ASSERT_EQ(extractor.ExtractArchive(AnsiToWide(scratch::Dir("listener")), &listener), 0);
    if (!c.reports) {
      EXPECT_EQ(recorder.values, std::vector<int>{});
      continue;
    }
    ASSERT_GT(recorder.values.size(), 1u);
    EXPECT_GE(recorder.values.front(), 85);
    for (size_t i = 1; i < recorder.values.size(); ++i) EXPECT_GE(recorder.values[i], recorder.values[i - 1]);
    if (c.packedShare < 0) {
      EXPECT_EQ(recorder.values.back(), 100);
    } else {
      // Ends where the packed share puts it: the whole archive but its
      // directory at the end has been consumed.
      uint64_t size = FileSizeOf(package);
      int high = 85 + static_cast<int>(size * 100 / listener.totalBytes) * 15 / 100;
      int low = 85 + static_cast<int>((size - 300) * 100 / listener.totalBytes) * 15 / 100;
      EXPECT_GE(recorder.values.back(), low);
      EXPECT_LE(recorder.values.back(), high);
      EXPECT_NEAR(static_cast<double>(size) / listener.totalBytes, c.packedShare, 0.02);
    }
  }
}

}  // namespace
