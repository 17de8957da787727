// Every page and dialog of the installer's skin drawn at the display's own
// scale, read from the screen and measured. Not run by ctest directly: the
// end-to-end test display_scale.py runs it in a Wine prefix of its own whose
// LogPixels it sets to 96, 120, 144 and 192 DPI in turn, telling it the DPI
// through MARROWTIDE_EXPECTED_DPI. The program carries the installer's skin
// (ZIPRES 151 and 152) and its manifest, so that it starts as the installer
// does. Screenshots go to <build>/screenshots/scale-<DPI>/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "skin_package.h"
#include "toolkit/dpi.h"
#include "toolkit/testing/fixture_window.h"
#include "toolkit/testing/window_testing.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

using testing::Capture;
using testing::CaptureWindow;
using testing::FixtureWindow;
using testing::OpenedWindow;
using testing::PumpMessages;
using testing::PumpUntil;

int ExpectedDpi() {
  const char* value = std::getenv("MARROWTIDE_EXPECTED_DPI");
  return value ? std::atoi(value) : dpi::kBase;
}

int S(int v) { return MulDiv(v, ExpectedDpi(), 96); }

std::string Folder() {
  std::string folder = testing::ScreenshotFolder() + "\\scale-" + std::to_string(ExpectedDpi());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

Capture Shot(HWND hwnd, const std::string& name) {
  PumpUntil([] { return false; }, 5);
  Capture capture = CaptureWindow(hwnd);
  EXPECT_TRUE(testing::SavePng(capture, Folder() + "\\" + name + ".png")) << name;
  return capture;
}

// Every edge within `tolerance` pixels of the form's rectangle times the scale.
::testing::AssertionResult Near(const RECT& got, const RECT& form, double tolerance) {
  double k = ExpectedDpi() / 96.0;
  const double want[4] = {form.left * k, form.top * k, form.right * k, form.bottom * k};
  const long edges[4] = {got.left, got.top, got.right, got.bottom};
  for (int i = 0; i < 4; ++i) {
    if (edges[i] < want[i] - tolerance || edges[i] > want[i] + tolerance) {
      return ::testing::AssertionFailure() << "{" << got.left << "," << got.top << "," << got.right << ","
                                           << got.bottom << "}: edge " << i << " is " << edges[i]
                                           << ", the form's geometry scaled is " << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// The smallest rectangle holding the pixels of `area` (the form's rectangle
// scaled, with a margin of 6 form pixels unless one is given, l,t,r,b) for
// which `take` holds.
RECT Measure(const Capture& c, const RECT& form, const std::function<bool(uint32_t)>& take,
             RECT margin = {6, 6, 6, 6}) {
  RECT area{S(form.left - margin.left), S(form.top - margin.top), S(form.right + margin.right),
            S(form.bottom + margin.bottom)};
  RECT found{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
  for (int y = std::max(0L, area.top); y < std::min(static_cast<LONG>(c.height), area.bottom); ++y) {
    for (int x = std::max(0L, area.left); x < std::min(static_cast<LONG>(c.width), area.right); ++x) {
      if (!take(c.At(x, y))) continue;
      found.left = std::min(found.left, static_cast<LONG>(x));
      found.top = std::min(found.top, static_cast<LONG>(y));
      found.right = std::max(found.right, static_cast<LONG>(x + 1));
      found.bottom = std::max(found.bottom, static_cast<LONG>(y + 1));
    }
  }
  return found;
}

bool Colour(uint32_t px, uint32_t rgb) { return (px & 0xFFFFFF) == rgb; }

// Unlike the background colour in some channel, by more than a tenth: a
// picture on a plain page, its edges' partly covered pixels included.
bool Differs(uint32_t px, uint32_t background) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((px >> shift) & 0xFF) - static_cast<int>((background >> shift) & 0xFF)) > 24) {
      return true;
    }
  }
  return false;
}
bool Coloured(uint32_t px) { return Differs(px, 0xFFFFFF); }

struct Named {
  const char* name;
  RECT form;  // the control's rectangle at 96 DPI, as the form lays it out
};

void ExpectControls(FixtureWindow* win, std::initializer_list<Named> controls) {
  for (const Named& c : controls) {
    CControlUI* control = win->Find(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_TRUE(Near(control->GetPos(), c.form, 0.5)) << c.name;
  }
}

void ExpectWindowSize(HWND hwnd, int width, int height) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.right - rc.left, S(width));
  EXPECT_EQ(rc.bottom - rc.top, S(height));
}

void ResizeHeight(HWND hwnd, int formHeight) {
  RECT rc;
  GetWindowRect(hwnd, &rc);
  MoveWindow(hwnd, rc.left, rc.top, rc.right - rc.left, S(formHeight), TRUE);
  PumpMessages();
}

std::unique_ptr<OpenedWindow> Open(const std::string& form, UILIB_RESOURCETYPE type) {
  auto w = std::make_unique<OpenedWindow>(
      new FixtureWindow(form, type, skin_package::kResourceId, skin_package::kScaledPicturesId));
  EXPECT_NE((*w)->Open(type == UILIB_FILE ? WS_EX_TOOLWINDOW : 0), nullptr) << form;
  ShowWindow((*w)->GetHWND(), SW_SHOW);
  PumpMessages();
  return w;
}

TEST(DisplayScaleTest, TheWindowsTakeTheDisplaysScale) {
  int expected = ExpectedDpi();
  EXPECT_EQ(dpi::System(), expected);
  auto w = Open("install.xml", UILIB_ZIPRESOURCE);
  EXPECT_EQ(dpi::ForWindow((*w)->GetHWND()), expected);
  EXPECT_EQ((*w)->pm().GetDpi(), expected);
  ExpectWindowSize((*w)->GetHWND(), 656, 415);
  LOGFONTW lf{};
  GetObjectW((*w)->pm().GetFont(8), sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -S(22));
}

TEST(DisplayScaleTest, TheWizardsPagesAtTheDisplaysScale) {
  auto w = Open("install.xml", UILIB_ZIPRESOURCE);
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  win->Find("edit_dir")->SetText("C:\\Program Files (x86)");
  ExpectControls(win, {{"btn_min", {580, 12, 605, 37}},
                       {"btn_close", {615, 12, 640, 37}},
                       {"btn_install", {198, 308, 458, 350}},
                       {"btn_EULA", {230, 385, 360, 405}},
                       {"btn_show_more", {475, 385, 625, 405}}});
  Capture page0 = Shot(hwnd, "wizard-page0");
  // The install button's picture where the form puts it, within a pixel.
  EXPECT_TRUE(Near(Measure(page0, {198, 308, 458, 350}, Coloured), {198, 308, 458, 350}, 1.0));
  // Its caption drawn with a font of the scale: the white letters inside it
  // cover the 148 x 16 pixels of the 96 DPI caption times the scale (the
  // font's own hinting at each size moves that by a little).
  RECT letters = Measure(page0, {230, 318, 426, 340}, [](uint32_t px) { return Colour(px, 0xFFFFFF); });
  double k = ExpectedDpi() / 96.0;
  EXPECT_NEAR(letters.bottom - letters.top, 16 * k, 1.5);
  EXPECT_NEAR(letters.right - letters.left, 148 * k, 148 * k * 0.05);

  win->Find("btn_show_more")->SetVisible(false);
  win->Find("btn_hide_more")->SetVisible(true);
  ResizeHeight(hwnd, 475);
  ExpectControls(win, {{"edit_dir", {153, 435, 519, 465}}, {"btn_select_dir", {520, 435, 624, 470}}});
  // The edit window sits in its field by the scaled inset 5,7,2,2.
  HWND edit = win->Find<CRichEditUI>("edit_dir")->GetEditWindow();
  RECT er;
  GetWindowRect(edit, &er);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&er), 2);
  EXPECT_TRUE(Near(er, {158, 442, 517, 463}, 1.0));
  Capture unfolded = Shot(hwnd, "wizard-page0-unfolded");
  // The browse button, a blue picture on the pale panel (its row, 30 high,
  // cuts its 35), a pixel right of the field.
  auto onPanel = [](uint32_t px) { return Differs(px, 0xF7F9FC); };
  EXPECT_TRUE(Near(Measure(unfolded, {520, 435, 624, 470}, onPanel, {0, 6, 6, 6}), {520, 435, 624, 465}, 1.0));
  ResizeHeight(hwnd, 415);

  auto* tab = win->Find<CTabLayoutUI>("wizard_setup_tab");
  tab->SelectItem(1);
  win->Find("btn_close")->SetVisible(false);
  win->Find("btn_min")->SetVisible(false);
  win->Find("progress_tip")->SetText("42%");
  ExpectControls(win, {{"progress_png", {1, 1, 657, 326}}, {"slr_progress", {16, 356, 506, 360}},
                       {"btn_hide", {531, 356, 635, 392}}});
  Capture empty = Shot(hwnd, "wizard-page1");
  // The empty bar, its own colour on the page's pale grey.
  EXPECT_TRUE(Near(Measure(empty, {16, 356, 506, 360}, [](uint32_t px) { return Colour(px, 0xE2E4E6); }),
                   {16, 356, 506, 360}, 1.0));
  win->Find<CProgressUI>("slr_progress")->SetValue(42);
  Shot(hwnd, "wizard-page1-42");

  tab->SelectItem(2);
  win->Find("btn_close")->SetVisible(true);
  win->Find("btn_min")->SetVisible(true);
  ResizeHeight(hwnd, 339);
  ExpectWindowSize(hwnd, 656, 339);
  ExpectControls(win, {{"btn_exec", {198, 247, 458, 287}}});
  Capture page2 = Shot(hwnd, "wizard-page2");
  EXPECT_TRUE(Near(Measure(page2, {198, 247, 458, 287}, Coloured), {198, 247, 458, 287}, 1.0));
}

TEST(DisplayScaleTest, TheDialogsAtTheDisplaysScale) {
  auto wizard = Open("install.xml", UILIB_ZIPRESOURCE);  // the package and the shared fonts
  // The message boxes: a blue title bar inside a one-pixel border, two buttons.
  for (const char* form : {"msgBox.xml", "pathmsgbox.xml"}) {
    SCOPED_TRACE(form);
    auto w = Open(form, UILIB_FILE);
    FixtureWindow* win = w->get();
    ExpectWindowSize(win->GetHWND(), 330, 180);
    bool confirmation = std::string(form) == "msgBox.xml";
    if (confirmation) {
      ExpectControls(win, {{"btn_ok", {160, 141, 227, 168}},
                           {"btn_cancel", {242, 141, 309, 168}},
                           {"lblMsg", {102, 40, 309, 120}}});
    } else {
      ExpectControls(win, {{"btn_ok", {227, 141, 294, 168}}, {"lblMsg", {109, 41, 309, 121}}});
    }
    ExpectControls(win, {{"btn_close", {310, 11, 319, 18}}});
    std::string name = form;
    Capture shot = Shot(win->GetHWND(), "dialog-" + name.substr(0, name.size() - 4));
    EXPECT_TRUE(Near(Measure(shot, {1, 1, 329, 31}, [](uint32_t px) { return Colour(px, 0x2C8FFF); }), {1, 1, 329, 31},
                     1.0));
  }
  for (const char* form : {"eula.xml", "privacypolicy.xml"}) {
    SCOPED_TRACE(form);
    auto w = Open(form, UILIB_FILE);
    FixtureWindow* win = w->get();
    int width = std::string(form) == "eula.xml" ? 770 : 750;
    ExpectWindowSize(win->GetHWND(), width, 555);
    ExpectControls(win, {{"btn_close", {width - 1 - 67 + 45, 9, width - 1 - 67 + 59, 23}}});
    std::string name = form;
    Capture shot = Shot(win->GetHWND(), "dialog-" + name.substr(0, name.size() - 4));
    // The grey border all round the window.
    EXPECT_TRUE(Near(Measure(shot, {0, 0, width, 555}, [](uint32_t px) { return Colour(px, 0xCACACA); }),
                     {0, 0, width, 555}, 0.5));
  }
}

}  // namespace
}  // namespace toolkit
