#include "toolkit/resample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace toolkit {
namespace {

Pixels Make(int width, int height, const std::function<uint32_t(int, int)>& at) {
  Pixels p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.argb.push_back(at(x, y));
  }
  return p;
}

int Byte(uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

TEST(ResampleTest, APlainColourStaysItself) {
  struct Case {
    uint32_t colour;
    int width, height;  // of the result, from 20 x 10
  };
  for (const Case& c : {Case{0xFF14C39D, 15, 8}, Case{0xFF14C39D, 10, 5}, Case{0x80102030, 15, 8},
                        Case{0xFF2C8FFF, 30, 15}, Case{0x00000000, 7, 3}}) {
    Pixels out = Resample(Make(20, 10, [&](int, int) { return c.colour; }), c.width, c.height);
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    ASSERT_EQ(out.argb.size(), static_cast<size_t>(c.width * c.height));
    for (uint32_t px : out.argb) ASSERT_EQ(px, c.colour) << std::hex << c.colour << " to " << c.width;
  }
}

TEST(ResampleTest, AReductionAveragesDetailInsteadOfPickingPixels) {
  // Black and white columns one pixel wide, made three times narrower: a
  // filter that is not widened by the reduction would pick whole columns
  // (0 or 255); widened, every pixel comes out near the mean grey.
  Pixels stripes = Make(24, 4, [](int x, int) { return x % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
  Pixels out = Resample(stripes, 8, 4);
  for (uint32_t px : out.argb) {
    EXPECT_EQ(Byte(px, 24), 255);
    EXPECT_LE(std::abs(Byte(px, 16) - 128), 16) << std::hex << px;
  }
}

TEST(ResampleTest, ColoursStayWithinTheirAlphaAtHardEdges) {
  // Opaque red beside full transparency: the cubic's lobes overshoot at the
  // edge, and a premultiplied pixel must still have no channel above its alpha.
  Pixels edge = Make(24, 6, [](int x, int) { return x < 12 ? 0xFFFF0000u : 0u; });
  Pixels out = Resample(edge, 8, 2);
  bool partly = false;
  for (uint32_t px : out.argb) {
    int a = Byte(px, 24);
    EXPECT_LE(Byte(px, 16), a);
    EXPECT_EQ(Byte(px, 8), 0);
    EXPECT_EQ(Byte(px, 0), 0);
    partly = partly || (a > 0 && a < 255);
  }
  EXPECT_TRUE(partly) << "the edge is antialiased";
  EXPECT_EQ(out.argb.front(), 0xFFFF0000u);
  EXPECT_EQ(out.argb.back(), 0u);
}

TEST(ResampleTest, NoSizeGivesNothing) {
  Pixels one = Make(4, 4, [](int, int) { return 0xFF000000u; });
  EXPECT_TRUE(Resample(one, 0, 3).argb.empty());
  EXPECT_TRUE(Resample(one, 3, -1).argb.empty());
  EXPECT_TRUE(Resample(Pixels{}, 3, 3).argb.empty());
}

}  // namespace
}  // namespace toolkit
