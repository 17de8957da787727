#include "toolkit/layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "toolkit/testing/near_scaled.h"

// Rectangles compare and print field by field (found by lookup: RECT is global).
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace toolkit::layout {
namespace {

using toolkit::testing::NearScaled;

Item Fixed(int w, int h, RECT padding = {}) {
  Item i;
  i.width = w;
  i.height = h;
  i.padding = padding;
  return i;
}

RECT Exact(const RECT& form) {
  return RECT{form.left * kSubunits, form.top * kSubunits, form.right * kSubunits, form.bottom * kSubunits};
}

Item Floating(RECT pos, int w = 0, int h = 0) {
  Item i;
  i.floating = true;
  i.pos = pos;
  i.width = w;
  i.height = h;
  return i;
}

TEST(LayoutTest, VerticalStacksChildrenAfterTheirPaddingInsideTheInset) {
  Result r = Arrange(RECT{10, 20, 110, 220}, RECT{1, 2, 3, 4}, Direction::Vertical,
                     {Fixed(50, 30, RECT{5, 6, 0, 7}), Fixed(0, 10)});
  // Inner area: 11..107 x 22..216.
  EXPECT_EQ(r.rects[0], (RECT{16, 28, 66, 58}));
  // Without a width the child spans the inner width; it starts below the
  // previous child's bottom padding.
  EXPECT_EQ(r.rects[1], (RECT{11, 65, 107, 75}));
  EXPECT_EQ(r.contentExtent, 6 + 30 + 7 + 10);
}

TEST(LayoutTest, ChildrenWithoutSizeShareWhatTheOthersLeave) {
  // A 100-high column: 20 fixed, two sharers of the remaining 80 - 5 padding.
  Result r = Arrange(RECT{0, 0, 50, 100}, RECT{}, Direction::Vertical,
                     {Fixed(0, 0), Fixed(0, 20), Fixed(0, 0, RECT{0, 5, 0, 0})});
  EXPECT_EQ(r.rects[0], (RECT{0, 0, 50, 37}));
  EXPECT_EQ(r.rects[1], (RECT{0, 37, 50, 57}));
  // The last sharer takes the odd pixel, so that the column is filled exactly.
  EXPECT_EQ(r.rects[2], (RECT{0, 62, 50, 100}));

  // Horizontal: a 51-wide column between two spacers is centred.
  Result h = Arrange(RECT{0, 0, 151, 80}, RECT{}, Direction::Horizontal, {Fixed(0, 0), Fixed(51, 0), Fixed(0, 0)});
  EXPECT_EQ(h.rects[1], (RECT{50, 0, 101, 80}));
  EXPECT_EQ(h.rects[2], (RECT{101, 0, 151, 80}));
}

TEST(LayoutTest, SharersGetNothingWhenFixedChildrenOverflow) {
  Result r = Arrange(RECT{0, 0, 50, 100}, RECT{}, Direction::Vertical, {Fixed(0, 80), Fixed(0, 0), Fixed(0, 40)});
  EXPECT_EQ(r.rects[1], (RECT{0, 80, 50, 80}));
  EXPECT_EQ(r.rects[2], (RECT{0, 80, 50, 120}));  // overflows; the container clips it
}

TEST(LayoutTest, HiddenChildrenTakeNoSpace) {
  Item hidden = Fixed(0, 30);
  hidden.visible = false;
  Result r = Arrange(RECT{0, 0, 50, 100}, RECT{}, Direction::Vertical, {Fixed(0, 10), hidden, Fixed(0, 0)});
  EXPECT_EQ(r.rects[1], (RECT{}));
  EXPECT_EQ(r.rects[2], (RECT{0, 10, 50, 100}));
}

TEST(LayoutTest, FloatingChildrenSitAtTheirPosRelativeToTheParentAndTakeNoSpace) {
  // The wizard's window-button row: pos 0,12,656,37 over the pages.
  Result r = Arrange(RECT{0, 100, 656, 515}, RECT{1, 1, 1, 1}, Direction::Vertical,
                     {Fixed(0, 0), Floating(RECT{0, 12, 656, 37})});
  EXPECT_EQ(r.rects[0], (RECT{1, 101, 655, 514}));
  EXPECT_EQ(r.rects[1], (RECT{0, 112, 656, 137}));
  // Only two numbers of pos: the size comes from width and height.
  Result s = Arrange(RECT{0, 269, 656, 415}, RECT{}, Direction::Vertical, {Floating(RECT{0, 116, 0, 0}, 656, 20)});
  EXPECT_EQ(s.rects[0], (RECT{0, 385, 656, 405}));
}

TEST(LayoutTest, HorizontalRowPlacesTheWindowButtons) {
  // Container 580, btn_min 25x25, Container 10, btn_close 25x25 in the row at pos 0,12.
  Result r = Arrange(RECT{0, 12, 656, 37}, RECT{}, Direction::Horizontal,
                     {Fixed(580, 0), Fixed(25, 25), Fixed(10, 0), Fixed(25, 25)});
  EXPECT_EQ(r.rects[1], (RECT{580, 12, 605, 37}));
  EXPECT_EQ(r.rects[3], (RECT{615, 12, 640, 37}));
}

TEST(LayoutTest, ExtraSettingsPanelLiesBelowThe415PixelWindow) {
  // The configuration page in a 656 x 415 window: the 269-high upper part,
  // then the white part sharing the rest, which holds the install button,
  // the floating link row, a 10-high spacer and the panel (padding 0,65).
  Result page = Arrange(RECT{0, 0, 656, 415}, RECT{}, Direction::Vertical, {Fixed(656, 269), Fixed(656, 0)});
  ASSERT_EQ(page.rects[1], (RECT{0, 269, 656, 415}));
  Result white = Arrange(page.rects[1], RECT{}, Direction::Vertical,
                         {Fixed(260, 42, RECT{198, 39, 0, 0}), Floating(RECT{0, 116, 0, 0}, 656, 20), Fixed(0, 10),
                          Fixed(656, 60, RECT{0, 65, 0, 0})});
  EXPECT_EQ(white.rects[0], (RECT{198, 308, 458, 350}));
  EXPECT_EQ(white.rects[1], (RECT{0, 385, 656, 405}));
  EXPECT_EQ(white.rects[3], (RECT{0, 425, 656, 485}));
  EXPECT_GE(white.rects[3].top, 415);

  // Unfolded, the window is 60 pixels taller and the panel's field row shows.
  Result tall = Arrange(RECT{0, 0, 656, 475}, RECT{}, Direction::Vertical, {Fixed(656, 269), Fixed(656, 0)});
  Result panel = Arrange(RECT{0, 425, 656, 485}, RECT{}, Direction::Vertical, {Fixed(0, 10), Fixed(0, 30), Fixed(0, 1)});
  EXPECT_EQ(tall.rects[1].bottom, 475);
  EXPECT_LE(panel.rects[1].bottom, tall.rects[1].bottom);
}

TEST(LayoutTest, StackGivesEveryPageTheInnerArea) {
  Result r = Arrange(RECT{0, 0, 100, 80}, RECT{2, 2, 2, 2}, Direction::Stack, {Fixed(0, 0), Fixed(0, 50)});
  EXPECT_EQ(r.rects[0], (RECT{2, 2, 98, 78}));
  EXPECT_EQ(r.rects[1], (RECT{2, 2, 98, 52}));
}

TEST(LayoutTest, ScrollOffsetMovesStackedChildrenButNotFloatingOnes) {
  std::vector<Item> lines(10, Fixed(0, 16));
  lines.push_back(Floating(RECT{0, 0, 20, 20}));
  Result r = Arrange(RECT{0, 0, 100, 50}, RECT{}, Direction::Vertical, lines, 30);
  EXPECT_EQ(r.rects[0], (RECT{0, -30, 100, -14}));
  EXPECT_EQ(r.rects[9], (RECT{0, 114, 100, 130}));
  EXPECT_EQ(r.rects[10], (RECT{0, 0, 20, 20}));
  EXPECT_EQ(r.contentExtent, 160);
}

// --- At other scales --------------------------------------------------------------


TEST(LayoutScaleTest, EdgesAreTheFormsOffsetsScaledNotSumsOfScaledPieces) {
  // Ten 25-wide buttons with 7-pixel gaps: scaled one by one at 125 % they
  // would drift (31 + 9 per step instead of 31.25 + 8.75).
  std::vector<Item> row;
  for (int i = 0; i < 10; ++i) row.push_back(Fixed(25, 25, RECT{7, 0, 0, 0}));
  for (int dpi : {96, 120, 144, 168, 192, 240}) {
    Result r = Arrange(RECT{0, 0, 2000, 100}, RECT{}, Direction::Horizontal, row, 0, dpi);
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(NearScaled(r.rects[i], RECT{32 * i + 7, 0, 32 * i + 32, 25}, dpi)) << "button " << i;
    }
    EXPECT_EQ(r.contentExtent, MulDiv(320, dpi, 96)) << dpi;
  }
}

TEST(LayoutScaleTest, NestedLayoutsKeepEveryEdgeWithinHalfAPixel) {
  // The nested layouts of the wizard's first page (see above), in a window
  // of the form's size times the scale: the page, its white lower part, the
  // install button, the link row and the panel in the white part, the
  // panel's field row; the window buttons' row over the pages.
  struct Case {
    int dpi;
    int width, height;  // the window's client area at that scale
  };
  for (const Case& c : {Case{96, 656, 415}, Case{120, 820, 519}, Case{144, 984, 623}, Case{192, 1312, 830}}) {
    SCOPED_TRACE(c.dpi);
    Result page = Arrange(RECT{0, 0, c.width, c.height}, RECT{}, Direction::Vertical,
                          {Fixed(656, 269), Fixed(656, 0)}, 0, c.dpi);
    EXPECT_TRUE(NearScaled(page.rects[0], RECT{0, 0, 656, 269}, c.dpi));
    EXPECT_EQ(page.rects[1].bottom, c.height);  // the sharer fills the window
    Result white = Arrange(page.rects[1], RECT{}, Direction::Vertical,
                           {Fixed(260, 42, RECT{198, 39, 0, 0}), Floating(RECT{0, 116, 0, 0}, 656, 20), Fixed(0, 10),
                            Fixed(656, 60, RECT{0, 65, 0, 0})},
                           0, c.dpi, &page.exact[1]);
    EXPECT_TRUE(NearScaled(white.rects[0], RECT{198, 308, 458, 350}, c.dpi));
    EXPECT_TRUE(NearScaled(white.rects[1], RECT{0, 385, 656, 405}, c.dpi));
    EXPECT_TRUE(NearScaled(white.rects[3], RECT{0, 425, 656, 485}, c.dpi));
    Result panel = Arrange(white.rects[3], RECT{}, Direction::Vertical, {Fixed(0, 10), Fixed(0, 30), Fixed(0, 1)}, 0,
                           c.dpi, &white.exact[3]);
    EXPECT_TRUE(NearScaled(panel.rects[1], RECT{0, 435, 656, 465}, c.dpi));
    Result row = Arrange(panel.rects[1], RECT{}, Direction::Horizontal,
                         {Fixed(10, 0), Fixed(130, 0, RECT{8, 0, 0, 0}), Fixed(5, 0), Fixed(366, 0), Fixed(1, 0),
                          Fixed(104, 35)},
                         0, c.dpi, &panel.exact[1]);
    EXPECT_TRUE(NearScaled(row.rects[3], RECT{153, 435, 519, 465}, c.dpi));
    EXPECT_TRUE(NearScaled(row.rects[5], RECT{520, 435, 624, 470}, c.dpi));
    Result over = Arrange(RECT{0, 0, c.width, c.height}, RECT{}, Direction::Vertical,
                          {Fixed(0, 0), Floating(RECT{0, 12, 656, 37})}, 0, c.dpi);
    Result buttons = Arrange(over.rects[1], RECT{}, Direction::Horizontal,
                             {Fixed(580, 0), Fixed(25, 25), Fixed(10, 0), Fixed(25, 25)}, 0, c.dpi, &over.exact[1]);
    EXPECT_TRUE(NearScaled(buttons.rects[1], RECT{580, 12, 605, 37}, c.dpi));
    EXPECT_TRUE(NearScaled(buttons.rects[3], RECT{615, 12, 640, 37}, c.dpi));
  }
}

TEST(LayoutScaleTest, SharedSpaceIsCountedInFormLengthsToo) {
  // A dialog's title row: inset 1, a label sharing what a 67-wide box
  // leaves, and in the box a spacer sharing what a 9-wide button with its
  // 10-pixel paddings leaves. At 150 % the box starts at (1 + 261) * 1.5.
  RECT window = Exact(RECT{0, 0, 330, 180});
  Result rows = Arrange(RECT{0, 0, 495, 270}, RECT{1, 1, 1, 1}, Direction::Vertical, {Fixed(0, 30)}, 0, 144, &window);
  Result title = Arrange(rows.rects[0], RECT{}, Direction::Horizontal, {Fixed(0, 0), Fixed(67, 0)}, 0, 144,
                         &rows.exact[0]);
  EXPECT_TRUE(NearScaled(title.rects[0], RECT{1, 1, 262, 31}, 144));
  EXPECT_TRUE(NearScaled(title.rects[1], RECT{262, 1, 329, 31}, 144));
  Result box = Arrange(title.rects[1], RECT{}, Direction::Horizontal, {Fixed(0, 0), Fixed(9, 7, RECT{10, 10, 10, 0})},
                       0, 144, &title.exact[1]);
  EXPECT_TRUE(NearScaled(box.rects[1], RECT{310, 11, 319, 18}, 144));
  // Sharers get whole form pixels; what is left (here a third of a pixel at
  // 150 %) goes to the last one.
  Result thirds = Arrange(RECT{0, 0, 100, 10}, RECT{}, Direction::Horizontal, {Fixed(0, 0), Fixed(0, 0), Fixed(0, 0)},
                          0, 144);
  EXPECT_EQ(thirds.exact[0].right - thirds.exact[0].left, 22 * kSubunits);
  EXPECT_EQ(thirds.exact[1].right - thirds.exact[1].left, 22 * kSubunits);
  EXPECT_EQ(thirds.exact[2].right, FromPixels(RECT{0, 0, 100, 10}, 144).right);
  EXPECT_EQ(thirds.rects[2].right, 100);
}

TEST(LayoutScaleTest, InsetsPaddingsAndStackedPagesScaleToo) {
  Result r = Arrange(RECT{0, 0, 150, 120}, RECT{2, 2, 2, 2}, Direction::Stack,
                     {Fixed(0, 0), Fixed(0, 50, RECT{4, 4, 0, 0})}, 0, 144);
  EXPECT_EQ(r.rects[0], (RECT{3, 3, 147, 117}));
  EXPECT_EQ(r.rects[1], (RECT{9, 9, 147, 84}));
  // A negative padding (a caption lifted by two pixels) moves up by three.
  Result up = Arrange(RECT{0, 0, 100, 100}, RECT{}, Direction::Vertical, {Fixed(67, 27, RECT{0, -2, 0, 0})}, 0, 144);
  EXPECT_EQ(up.rects[0], (RECT{0, -3, 101, 38}));
  // Scrolled lines move by the pixels given, at any scale.
  std::vector<Item> lines(10, Fixed(0, 16));
  Result scrolled = Arrange(RECT{0, 0, 100, 50}, RECT{}, Direction::Vertical, lines, 30, 192);
  EXPECT_EQ(scrolled.rects[0], (RECT{0, -30, 100, 2}));
  EXPECT_EQ(scrolled.contentExtent, 320);
  // A client area of a form's size at the scale is that size exactly: 413 x
  // 225 pixels at 125 % are the 330 x 180 form (412.5 x 225 rounded); 417
  // pixels are no whole form length at 125 % (333 is 416, 334 is 418).
  EXPECT_EQ(ClientFromPixels(RECT{0, 0, 413, 225}, 120), Exact(RECT{0, 0, 330, 180}));
  EXPECT_EQ(ClientFromPixels(RECT{0, 0, 417, 225}, 120).right, FromPixels(RECT{0, 0, 417, 225}, 120).right);
  EXPECT_NE(ClientFromPixels(RECT{0, 0, 417, 225}, 120).right % kSubunits, 0);
  EXPECT_EQ(ClientFromPixels(RECT{0, 0, 656, 415}, 96), Exact(RECT{0, 0, 656, 415}));
  // Exact rectangles and pixels: whole form pixels scale with MulDiv's rounding.
  EXPECT_EQ(ToPixels(Exact(RECT{1, 3, -1, 415}), 144), (RECT{2, 5, -2, 623}));
  EXPECT_EQ(FromPixels(RECT{2, 5, -2, 623}, 96), Exact(RECT{2, 5, -2, 623}));
}

}  // namespace
}  // namespace toolkit::layout
