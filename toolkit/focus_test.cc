// The reading order of the keyboard focus, as a pure function of rectangles.
#include "toolkit/focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit::focus {
namespace {

// Pairs a rectangle with a name so that each expected order reads as names rather than indexes.
struct Named {
  const char* name;
  RECT rc;
};

// Passes the rectangles in the items' own order, so each index ReadingOrder returns is a position
// in items; each index is mapped back to that item's name.
std::vector<std::string> InReadingOrder(const std::vector<Named>& items) {
  std::vector<RECT> rects;
  for (const Named& n : items) rects.push_back(n.rc);
  std::vector<std::string> names;
  for (size_t index : ReadingOrder(rects)) names.push_back(items[index].name);
  return names;
}

// The window buttons have top 12, above every page control, so they open the order although they
// come last. btn_EULA and btn_show_more (top 385) share a line, as do edit_dir and btn_select_dir
// (top 435).
TEST(ReadingOrderTest, TheWizardsFirstPageReadsFromTheWindowButtonsDownToThePanel) {
  // In the order of the form's tree: the page's controls first, the window
  // buttons (which float over the page) last.
  std::vector<Named> page = {
      {"btn_install", {198, 308, 458, 350}},    {"btn_EULA", {230, 385, 360, 405}},
      {"btn_show_more", {475, 385, 625, 405}},  {"edit_dir", {153, 435, 519, 465}},
      {"btn_select_dir", {520, 435, 624, 470}}, {"btn_min", {580, 12, 605, 37}},
      {"btn_close", {615, 12, 640, 37}},
  };
  EXPECT_EQ(InReadingOrder(page), (std::vector<std::string>{"btn_min", "btn_close", "btn_install", "btn_EULA",
                                                            "btn_show_more", "edit_dir", "btn_select_dir"}));
}

TEST(ReadingOrderTest, LinesAreMadeByTheFirstRectanglesCentre) {
  struct Case {
    const char* what;
    std::vector<Named> items;
    std::vector<std::string> order;
  };
  // In the first case the tops 10, 12 and 14 lie above all three centres (30, 22 and 26), so the
  // row is one line whichever rectangle opens it. "first" has its centre at 20, so a top of 20
  // opens a new line and a top of 19 joins it.
  const Case cases[] = {
      {"a row of uneven heights is one line, read left to right",
       {{"right", {300, 10, 400, 50}}, {"middle", {200, 14, 280, 30}}, {"left", {0, 12, 100, 40}}},
       {"left", "middle", "right"}},
      {"a top below the centre of the line's first opens the next line, however far left",
       {{"first", {100, 10, 200, 30}}, {"next", {0, 20, 50, 40}}},
       {"first", "next"}},
      {"a top above the centre joins the line",
       {{"first", {100, 10, 200, 30}}, {"beside", {0, 19, 50, 40}}},
       {"beside", "first"}},
      {"equal rectangles keep their given order",
       {{"shown", {475, 385, 625, 405}}, {"hidden", {475, 385, 625, 405}}},
       {"shown", "hidden"}},
      {"columns of lines",
       {{"b2", {100, 40, 150, 60}}, {"a1", {0, 0, 50, 20}}, {"a2", {0, 40, 50, 60}}, {"b1", {100, 0, 150, 20}}},
       {"a1", "b1", "a2", "b2"}},
      {"nothing", {}, {}},
  };
  // The case's text is streamed into each failure, naming the case that broke.
  for (const Case& c : cases) EXPECT_EQ(InReadingOrder(c.items), c.order) << c.what;
}

TEST(NeighbourTest, MovesFromAPlaceNotInTheChain) {
  // A chain of three in a row, and places to move from.
  std::vector<RECT> chain = {{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}};
  struct Case {
    const char* what;
    RECT from;
    bool forward;
    int want;
  };
  // All three chain rectangles form one line, so a place on the line below reads after all of
  // them: forward wraps to index 0 and back gives index 2.
  const Case cases[] = {
      {"between the first two, forward", {12, 0, 18, 10}, true, 1},
      {"between the first two, back", {12, 0, 18, 10}, false, 0},
      {"on the very place of the second (a button swapped for another): it comes next", {20, 0, 30, 10}, true, 1},
      {"on the very place of the second, back: the one before", {20, 0, 30, 10}, false, 0},
      {"after the last, forward: round to the first", {60, 0, 70, 10}, true, 0},
      {"before the first, back: round to the last", {-20, 0, -10, 10}, false, 2},
      {"on a line below, forward: round to the first", {0, 40, 10, 50}, true, 0},
      {"on a line below, back: the last", {0, 40, 10, 50}, false, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Neighbour(chain, c.from, c.forward), c.want) << c.what;
  // An empty chain has no neighbour, whatever the place and direction.
  EXPECT_EQ(Neighbour({}, RECT{0, 0, 1, 1}, true), -1);
}

}  // namespace
}  // namespace toolkit::focus
