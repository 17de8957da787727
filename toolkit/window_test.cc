// The toolkit's windows under Wine, built from the fixture skin that this
// test program carries as its ZIPRES resource 151 (testdata/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "toolkit/dialog_builder.h"
#include "toolkit/testing/fixture_window.h"
#include "toolkit/testing/window_testing.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

using testing::Capture;
using testing::CaptureWindow;
using testing::FixtureWindow;
using testing::PumpMessages;
using testing::PumpUntil;

// The colours the fixture skin paints, written as 0xRRGGBB the way Capture::At returns pixels,
// with red in bits 16 to 23 as the channel checks of the background test read them.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGray = 0x808080;

// Makes the fixture package process-wide, as the first window of the
// installer does with its own resource.
void LoadFixturePackage() {
  // A null module means the running test program, so this finds resource 151 of type ZIPRES in it;
  // ASSERT in a void helper only returns from the helper, and the test goes on.
  HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(151), "ZIPRES");
  ASSERT_NE(info, nullptr);
  HGLOBAL data = LoadResource(nullptr, info);
  // The package is given the locked resource bytes and their size; false, meaning no package was
  // taken, fails the test.
  ASSERT_TRUE(CPaintManagerUI::SetResourceZip(LockResource(data), SizeofResource(nullptr, info)));
}

// A window that is destroyed at the end of the test.
struct Opened {
  // Takes ownership of a window made with new; the unique_ptr deletes it once the destructor body
  // below has run.
  explicit Opened(FixtureWindow* w) : window(w) {}
  ~Opened() {
    // The window is destroyed while its object still lives, so WM_NCDESTROY and OnFinalMessage run
    // on a live object; a window already gone has a nullptr HWND and is skipped. Pumping
    // afterwards drains what was posted before the object is freed.
    if (window->GetHWND()) DestroyWindow(window->GetHWND());
    PumpMessages();
  }
  // Lets a test write w->Open() as if it held the window itself.
  FixtureWindow* operator->() { return window.get(); }
  std::unique_ptr<FixtureWindow> window;
};

// Client-area point of a control's centre.
POINT Centre(CControlUI* control) {
  // GetPos is in the window's client coordinates, the same space as mouse-message points; e.g.
  // 20,50 .. 70,80 gives 45,65, with halves rounded toward zero.
  RECT rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// MAKELPARAM puts x in the low word and y in the high word, the layout of WM_MOUSEMOVE and the
// button messages.
LPARAM Pack(POINT pt) { return MAKELPARAM(pt.x, pt.y); }

// Puts the real cursor over a client point and tells the window.
void Hover(HWND hwnd, POINT pt) {
  // SetCursorPos needs screen coordinates while the message carries client ones, so a copy is
  // converted; both are set so the cursor and the message agree on the point.
  POINT screen = pt;
  ClientToScreen(hwnd, &screen);
  SetCursorPos(screen.x, screen.y);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, Pack(pt));
}

// True only when the point lies inside the capture and its pixel equals rgb exactly; the size
// check keeps At from reading outside a capture smaller than expected.
bool ScreenShows(HWND hwnd, POINT pt, uint32_t rgb) {
  Capture c = CaptureWindow(hwnd);
  return c.width > pt.x && c.height > pt.y && c.At(pt.x, pt.y) == rgb;
}

// Saves what the window shows under <build>/screenshots; at 96 DPI it must be
// what the toolkit drew before it scaled with the display, pixel for pixel.
void Screenshot(HWND hwnd, const std::string& name) {
  // The PNG is written even when the comparison then fails; a missing reference stops this helper
  // only, through ASSERT.
  Capture capture = CaptureWindow(hwnd);
  EXPECT_TRUE(testing::SavePng(capture, testing::ScreenshotFolder() + "\\" + name + ".png")) << name;
  Capture reference;
  ASSERT_TRUE(testing::LoadReference96(name, &reference)) << name;
  EXPECT_EQ(testing::DescribeDifference(capture, reference), "") << name;
}

// UpdateWindow sends WM_PAINT at once, and pumping handles what is queued, so the window is drawn
// before pixels are read.
void Show(FixtureWindow* w) {
  ShowWindow(w->GetHWND(), SW_SHOW);
  UpdateWindow(w->GetHWND());
  PumpMessages();
}

TEST(ToolkitWindowTest, FormFromItsOwnResourceGivesACaptionlessWindowOfTheFormsSize) {
  Opened w(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE));
  ASSERT_NE(w->Open(), nullptr);
  EXPECT_EQ(w->initCalls, 1);
  RECT rc;
  GetWindowRect(w->GetHWND(), &rc);
  // 300 x 200 is the form's size; with the caption taken away the window and client rectangles
  // agree, as the GetClientRect checks show.
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_EQ(rc.bottom - rc.top, 200);
  EXPECT_EQ(GetWindowLongW(w->GetHWND(), GWL_STYLE) & WS_CAPTION, 0);
  GetClientRect(w->GetHWND(), &rc);
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.bottom, 200);
  // After a UILIB_ZIPRESOURCE window the process-wide package is set too; later UILIB_FILE
  // windows, such as the dialog in the fonts test, read from it.
  ASSERT_NE(CPaintManagerUI::GetResourceZip(), nullptr);

  auto* tabs = w->Find<CTabLayoutUI>("tabs");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetCount(), 2);  // the two included pages
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(w->Find("page0")->IsShown());
  EXPECT_FALSE(w->Find("page1")->IsShown());

  // The floating row at pos 0,5: label 200, spacer 40, 25 x 25 button.
  RECT min = w->Find("btn_min")->GetPos();
  // 240 is the label's 200 plus the spacer's 40 from x 0; the close button at 275 ends at 300, the
  // window's right edge.
  EXPECT_EQ(min.left, 240);
  EXPECT_EQ(min.top, 5);
  EXPECT_EQ(min.right - min.left, 25);
  EXPECT_EQ(min.bottom - min.top, 25);
  EXPECT_EQ(w->Find("btn_close")->GetPos().left, 275);
  RECT face = w->Find("btn_face")->GetPos();
  EXPECT_EQ(face.left, 20);
  EXPECT_EQ(face.top, 50);
  // The title comes from the form as UTF-8, accents included.
  EXPECT_EQ(w->Find("lbl_title")->GetText(), "Titre été");
  EXPECT_EQ(w->Find("nothing"), nullptr);

  // Centred on the work area of its monitor.
  w->CenterWindow();
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(w->GetHWND(), MONITOR_DEFAULTTONEAREST), &info);
  GetWindowRect(w->GetHWND(), &rc);
  EXPECT_EQ(rc.left - info.rcWork.left, info.rcWork.right - rc.right);
  // The vertical margins may differ by one pixel: with an odd free height, e.g. 1013 - 200 = 813,
  // CenterWindow's halving puts 406 above and 407 below.
  EXPECT_LE(std::abs((rc.top - info.rcWork.top) - (info.rcWork.bottom - rc.bottom)), 1);
}

TEST(ToolkitWindowTest, WithoutItsResourceTheWindowStaysEmpty) {
  // Resource id 999 is not in the program: no package is found, so no form is built, InitWindow is
  // not called and the paint manager has no root, yet the window itself is created.
  Opened w(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE, 999));
  ASSERT_NE(w->Open(), nullptr);
  EXPECT_EQ(w->initCalls, 0);
  EXPECT_EQ(w->pm().GetRoot(), nullptr);
}

TEST(ToolkitWindowTest, AFormThatCannotBeBuiltIsReportedAndNotInitialised) {
  // A UILIB_FILE window reads from the process-wide package, so one is loaded first.
  LoadFixturePackage();
  std::string failure;
  {
    // The handler takes the message instead of the message box and process exit. Opened is
    // declared after it, so the window is destroyed first and the previous handling comes back at
    // the closing brace.
    ScopedFormFailureHandlerForTesting record([&failure](const std::string& message) { failure = message; });
    Opened w(new FixtureWindow("nothere.xml", UILIB_FILE));
    w->Open();
    EXPECT_EQ(w->initCalls, 0);
  }
  // The message names the form that could not be found.
  EXPECT_NE(failure.find("nothere.xml"), std::string::npos) << failure;
}

TEST(ToolkitWindowTest, ButtonShowsItsHotPushedAndDisabledFacesAndClicksOnRelease) {
  Opened w(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE));
  ASSERT_NE(w->Open(), nullptr);
  Show(w.window.get());
  HWND hwnd = w->GetHWND();
  auto* button = w->Find<CButtonUI>("btn_face");
  RECT rc = button->GetPos();
  POINT corner{rc.left + 2, rc.top + 2};  // away from the caption text
  POINT inside = Centre(button);

  // PumpUntil is needed because faces are drawn through queued WM_PAINT: red at rest, green hot,
  // blue pushed, gray disabled, as the checks below expect.
  EXPECT_TRUE(PumpUntil([&] { return ScreenShows(hwnd, corner, kRed); }));
  Hover(hwnd, inside);
  EXPECT_TRUE(button->IsHot());
  EXPECT_TRUE(PumpUntil([&] { return ScreenShows(hwnd, corner, kGreen); }));
  // Sent, not posted, so the press is handled before the next check.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Pack(inside));
  EXPECT_TRUE(PumpUntil([&] { return ScreenShows(hwnd, corner, kBlue); }));
  EXPECT_EQ(w->Count("click"), 0);  // not before the release
  SendMessageW(hwnd, WM_LBUTTONUP, 0, Pack(inside));
  // ASSERT stops the test when the click is missing, before notes.back() would read an empty list.
  ASSERT_EQ(w->Count("click"), 1);
  EXPECT_EQ(w->notes.back().sender, "btn_face");

  // Released outside: no click.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Pack(inside));
  // 5,190 lies outside the button; moving there with the button held drops its pushed state, so
  // the release gives no click.
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 190));
  EXPECT_FALSE(button->IsPushed());
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 190));
  EXPECT_EQ(w->Count("click"), 1);

  // Disabled, the button shows gray and a press with release adds no click.
  button->SetEnabled(false);
  EXPECT_TRUE(PumpUntil([&] { return ScreenShows(hwnd, corner, kGray); }));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Pack(inside));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, Pack(inside));
  EXPECT_EQ(w->Count("click"), 1);
  button->SetEnabled(true);

  // Hovered, then its page goes away: it is hot no more.
  Hover(hwnd, inside);
  EXPECT_TRUE(button->IsHot());
  // Selecting page 1 hides page 0 and the button with it; the paint manager drops it as hot
  // control although the cursor has not moved.
  w->Find<CTabLayoutUI>("tabs")->SelectItem(1);
  EXPECT_FALSE(button->IsHot());
  EXPECT_EQ(w->pm().GetHotControl(), nullptr);
  w->Find<CTabLayoutUI>("tabs")->SelectItem(0);
  // Back on page 0 with the cursor far away, so the screenshot shows the button at rest and not
  // hot.
  SetCursorPos(1000, 1000);

  Screenshot(hwnd, "toolkit-fixture");
}

TEST(ToolkitWindowTest, CaptionAreaDragsTheWindowExceptOverButtonsAndTexts) {
  Opened w(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE));
  ASSERT_NE(w->Open(), nullptr);
  HWND hwnd = w->GetHWND();
  // WM_NCHITTEST carries screen coordinates, so each client point is converted; the result is what
  // OnNcHitTest returned.
  auto hit = [&](POINT pt) {
    ClientToScreen(hwnd, &pt);
    return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  };
  // main.xml's caption area ends at row 40, as the dialog builder test checks.
  EXPECT_EQ(hit(POINT{10, 15}), HTCAPTION);        // the title label
  EXPECT_EQ(hit(Centre(w->Find("btn_min"))), HTCLIENT);
  EXPECT_EQ(hit(POINT{150, 100}), HTCLIENT);       // below the caption area
  w->Find<CTabLayoutUI>("tabs")->SelectItem(1);
  // With page 1 shown, row 35 over its Text is client area though inside the caption rows, while
  // row 20 above it still drags.
  EXPECT_EQ(hit(POINT{150, 35}), HTCLIENT);        // over the Text of page 1
  EXPECT_EQ(hit(POINT{150, 20}), HTCAPTION);
}

TEST(ToolkitWindowTest, EscapeIsSwallowedAndReturnReachesTheEditField) {
  Opened w(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE));
  ASSERT_NE(w->Open(), nullptr);
  // The field owns a child edit window; the keys are addressed to it, as typing into the field
  // would be.
  HWND edit = w->Find<CRichEditUI>("edit_dir")->GetEditWindow();
  ASSERT_NE(edit, nullptr);
  MSG escape{edit, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  MSG ret{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  MSG letter{edit, WM_KEYDOWN, 'A', 0, 0, {}};
  // TranslateMessage returns true when the key was swallowed. keys shows that Escape and Return
  // reached ResponseDefaultKeyEvent, whose default swallows only Escape; the letter never reaches
  // it.
  EXPECT_TRUE(CPaintManagerUI::TranslateMessage(&escape));
  EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&ret));
  EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&letter));
  EXPECT_EQ(w->keys, (std::vector<WPARAM>{VK_ESCAPE, VK_RETURN}));
}

TEST(ToolkitWindowTest, EditFieldHoldsUtf8TextAndFollowsItsControl) {
  Opened w(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE));
  ASSERT_NE(w->Open(), nullptr);
  Show(w.window.get());
  auto* field = w->Find<CRichEditUI>("edit_dir");
  HWND edit = field->GetEditWindow();
  ASSERT_NE(edit, nullptr);
  // A UTF-8 std::string with non-ASCII letters; the edit window must hold the same text as UTF-16,
  // É as U+00C9 and à as U+00E0.
  const std::string text = "C:\\Program Files (x86)\\Éditions à part";
  field->SetText(text);
  EXPECT_EQ(field->GetText(), text);
  wchar_t wide[128] = {};
  // The 128-element zeroed buffer is larger than the path, so the text is read whole and
  // terminated.
  GetWindowTextW(edit, wide, 128);
  EXPECT_EQ(std::wstring(wide), L"C:\\Program Files (x86)\\\u00C9ditions \u00E0 part");
  // Typed text comes back too.
  SetWindowTextW(edit, L"D:\\Jeux\u00E9");
  EXPECT_EQ(field->GetText(), "D:\\Jeuxé");

  // The edit window sits inside the control by the form's inset 5,7,2,2.
  RECT pos = field->GetPos();
  RECT er;
  GetWindowRect(edit, &er);
  // GetWindowRect gives screen coordinates; mapping the rectangle's two corners from the screen
  // (nullptr) to the window puts them in client coordinates, the space of GetPos.
  MapWindowPoints(nullptr, w->GetHWND(), reinterpret_cast<POINT*>(&er), 2);
  EXPECT_EQ(er.left, pos.left + 5);
  EXPECT_EQ(er.top, pos.top + 7);
  EXPECT_EQ(er.right, pos.right - 2);
  EXPECT_EQ(er.bottom, pos.bottom - 2);
  // Neither automatic horizontal scrolling nor multi-line style is set on the edit window.
  EXPECT_EQ(GetWindowLongW(edit, GWL_STYLE) & (ES_AUTOHSCROLL | ES_MULTILINE), 0);

  // It goes and comes with its page.
  auto* tabs = w->Find<CTabLayoutUI>("tabs");
  EXPECT_TRUE(IsWindowVisible(edit));
  // SelectItem returns true for an existing page and notifies tabselect with the new index in
  // wParam; the edit window's visibility changes once queued messages are pumped.
  EXPECT_TRUE(tabs->SelectItem(1));
  PumpMessages();
  EXPECT_FALSE(IsWindowVisible(edit));
  ASSERT_EQ(w->Count("tabselect"), 1);
  EXPECT_EQ(w->notes.back().sender, "tabs");
  EXPECT_EQ(w->notes.back().wParam, 1u);
  EXPECT_TRUE(w->Find("page1")->IsShown());
  EXPECT_FALSE(w->Find("page0")->IsShown());
  // Index 2 is past the two pages: false, and the selection stays at 1.
  EXPECT_FALSE(tabs->SelectItem(2));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_TRUE(tabs->SelectItem(0));
  PumpMessages();
  EXPECT_TRUE(IsWindowVisible(edit));
}

TEST(ToolkitWindowTest, ProgressValueIsClampedAndItsFillCoversItsShare) {
  Opened w(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE));
  ASSERT_NE(w->Open(), nullptr);
  Show(w.window.get());
  auto* bar = w->Find<CProgressUI>("bar");
  // Out-of-range values are clamped to the bar's bounds, 100 and 0 here.
  bar->SetValue(150);
  EXPECT_EQ(bar->GetValue(), 100);
  bar->SetValue(-5);
  EXPECT_EQ(bar->GetValue(), 0);
  bar->SetValue(50);
  RECT rc = bar->GetPos();
  // At 50 the fill ends halfway along, so the point 25 pixels in is expected filled (0x00C800) and
  // the one 75 pixels in empty and black.
  int y = (rc.top + rc.bottom) / 2;
  POINT filled{rc.left + 25, y}, empty{rc.left + 75, y};
  EXPECT_TRUE(PumpUntil([&] {
    Capture c = CaptureWindow(w->GetHWND());
    return c.At(filled.x, filled.y) == 0x00C800 && c.At(empty.x, empty.y) == 0x000000;
  }));
}

TEST(ToolkitWindowTest, BackgroundImageChangesAtRunTime) {
  Opened w(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE));
  ASSERT_NE(w->Open(), nullptr);
  Show(w.window.get());
  CControlUI* panel = w->Find("panel");
  // The panel starts hidden in the form; it has a laid-out position only once shown, hence the
  // size check.
  EXPECT_FALSE(panel->IsVisible());
  panel->SetVisible(true);
  RECT rc = panel->GetPos();
  ASSERT_GT(rc.bottom, rc.top);
  POINT inDest{rc.left + 5, rc.top + 5}, outside{rc.left + 40, rc.top + 5};
  // The form's description: the JPEG in dest 0,0,20,20 only.
  EXPECT_TRUE(PumpUntil([&] {
    Capture c = CaptureWindow(w->GetHWND());
    uint32_t px = c.At(inDest.x, inDest.y);
    // The JPEG pixel is checked by channel with a margin because decoding need not give exact
    // values; outside the 20 x 20 dest the panel is plain white.
    return ((px >> 16) & 0xFF) > 0xF0 && ((px >> 8) & 0xFF) > 0xF0 && (px & 0xFF) < 0x10 &&
           c.At(outside.x, outside.y) == 0xFFFFFF;
  }));
  // The new description has no dest, so red reaches the point outside the old 20 x 20 area.
  EXPECT_TRUE(panel->SetBkImage("file='red.png'"));
  EXPECT_TRUE(PumpUntil([&] { return ScreenShows(w->GetHWND(), outside, kRed); }));
  EXPECT_FALSE(panel->SetBkImage("file='red.png"));  // malformed: kept as it was
  EXPECT_EQ(panel->GetBkImage(), "file='red.png'");
}

TEST(ToolkitWindowTest, SharedFontsServeLaterWindowsAndOwnFontsStayWithTheirWindow) {
  Opened main(new FixtureWindow("main.xml", UILIB_ZIPRESOURCE));
  ASSERT_NE(main->Open(), nullptr);
  // No package is loaded here: the dialog's UILIB_FILE form comes from the package the main window
  // left process-wide.
  Opened dialog(new FixtureWindow("dialog.xml", UILIB_FILE));
  ASSERT_NE(dialog->Open(WS_EX_TOOLWINDOW), nullptr);
  EXPECT_EQ(dialog->initCalls, 1);
  // Returns lfHeight and lfWeight of the font; a negative height is a character height in GDI
  // terms, so -14 means 14.
  auto height = [](HFONT font) {
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    return std::make_pair(static_cast<int>(lf.lfHeight), static_cast<int>(lf.lfWeight));
  };
  EXPECT_EQ(height(dialog->pm().GetFont(1)), std::make_pair(-14, static_cast<int>(FW_BOLD)));
  // Index -1 asks for the window's default font.
  EXPECT_EQ(height(dialog->pm().GetFont(-1)), std::make_pair(-12, static_cast<int>(FW_NORMAL)));
  // Font 2 of the main form is not shared: the dialog gets its default.
  EXPECT_EQ(height(dialog->pm().GetFont(2)), std::make_pair(-12, static_cast<int>(FW_NORMAL)));
  EXPECT_EQ(height(main->pm().GetFont(2)), std::make_pair(-20, static_cast<int>(FW_NORMAL)));
  // The form's largest size bounds its 430 x 200.
  RECT rc;
  GetWindowRect(dialog->GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 330);
  EXPECT_EQ(rc.bottom - rc.top, 180);
}

TEST(ToolkitWindowTest, ViewerScrollsToItsLastLineByWheelArrowsAndThumb) {
  LoadFixturePackage();
  Opened w(new FixtureWindow("viewer.xml", UILIB_FILE));
  ASSERT_NE(w->Open(), nullptr);
  Show(w.window.get());
  HWND hwnd = w->GetHWND();
  auto* lines = w->Find<CContainerUI>("lines");
  CScrollBarUI* bar = lines->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  RECT view = lines->GetPos();  // 10,10 .. 190,140: 130 high for 15 lines of 16
  // The range is the content height less the view: 15 * 16 - 130 = 110.
  EXPECT_EQ(lines->GetScrollRange(), 15 * 16 - 130);
  EXPECT_TRUE(bar->IsVisible());
  // Width 8 comes from the VScrollBar Default of the package, which the dialog builder test finds
  // as width="8".
  EXPECT_EQ(bar->GetPos().right - bar->GetPos().left, 8);  // from the shared Default
  CControlUI* last = w->Find("last_line");
  EXPECT_GT(last->GetPos().bottom, view.bottom);

  // The wheel, over a line.
  POINT over = Centre(w->Find("lines"));
  ClientToScreen(hwnd, &over);
  for (int i = 0; i < 10; ++i) SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(over.x, over.y));
  EXPECT_EQ(lines->GetScrollPos(), lines->GetScrollRange());
  RECT lastRc = last->GetPos();
  EXPECT_LE(lastRc.bottom, view.bottom);
  EXPECT_GE(lastRc.top, view.top);
  // The thumb sits at the end of its track, just above the lower arrow.
  EXPECT_EQ(bar->GetThumbRect().bottom, bar->GetButton2Rect().top);
  RECT thumb = bar->GetThumbRect();
  EXPECT_TRUE(PumpUntil([&] {
    Capture c = CaptureWindow(hwnd);
    POINT middle{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    // The upper arrow is sampled at the bar's centre column, the lower one at the thumb's; both 3
    // rows below the arrow's top.
    POINT up = Centre(bar), down{(thumb.left + thumb.right) / 2, bar->GetButton2Rect().top + 3};
    up.y = bar->GetButton1Rect().top + 3;
    return c.At(middle.x, middle.y) == kGreen && c.At(thumb.left + 1, thumb.top + 1) == kBlue &&
           c.At(up.x, up.y) == kRed && c.At(down.x, down.y) == 0xFFFF00;
  }));
  Screenshot(hwnd, "toolkit-viewer");

  // The upper arrow scrolls back by a line.
  POINT arrow{(bar->GetPos().left + bar->GetPos().right) / 2, bar->GetButton1Rect().top + 3};
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Pack(arrow));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, Pack(arrow));
  EXPECT_EQ(lines->GetScrollPos(), lines->GetScrollRange() - bar->GetLineSize());

  // Dragging the thumb to the top scrolls to the start; a click on the track
  // below it scrolls down by a page.
  thumb = bar->GetThumbRect();
  POINT grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  // Dragging 200 pixels up exceeds the track, so the thumb stops at the top and the position is 0.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Pack(grab));
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab.x, grab.y - 200));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(grab.x, grab.y - 200));
  EXPECT_EQ(lines->GetScrollPos(), 0);
  // Two rows above the lower arrow lies on the track below the thumb, now at the top; a click
  // there moves by a page, more than a line.
  POINT track{grab.x, bar->GetButton2Rect().top - 2};
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Pack(track));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, Pack(track));
  EXPECT_GT(lines->GetScrollPos(), bar->GetLineSize());
}

TEST(ToolkitWindowTest, NineSliceCornersScaleWithThePicture) {
  // The viewer's thumb: 17 rows of scroll.png, the 5 rows at each end blue
  // (corner 5,5,5,5), green between. At 200 % the ends are 10 rows.
  LoadFixturePackage();
  Opened w(new FixtureWindow("viewer.xml", UILIB_FILE));
  ASSERT_NE(w->Open(), nullptr);
  Show(w.window.get());
  HWND hwnd = w->GetHWND();
  RECT rc;
  GetWindowRect(hwnd, &rc);
  RECT suggested{rc.left, rc.top, rc.left + 400, rc.top + 300};
  // 192 dpi in both words is 200 % of 96; lParam points to the suggested rectangle. The scroll bar
  // width then doubles from 8 to 16.
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  PumpMessages();
  CScrollBarUI* bar = w->Find<CContainerUI>("lines")->GetVerticalScrollBar();
  EXPECT_EQ(bar->GetPos().right - bar->GetPos().left, 16);
  RECT thumb = bar->GetThumbRect();
  // More than 24 rows leaves at least 5 green rows between the two 10-row blue ends.
  ASSERT_GT(thumb.bottom - thumb.top, 24);
  int x = (thumb.left + thumb.right) / 2;
  // Each slice shows its own colour alone, up to its edges: none is filtered
  // with the pixels of the slice (or the arrow) beside it in the picture.
  EXPECT_TRUE(PumpUntil([&] {
    Capture c = CaptureWindow(hwnd);
    for (int y = thumb.top; y < thumb.bottom; ++y) {
      // Ten rows from either end must be exactly blue, the rest exactly green: 5 picture rows
      // doubled.
      bool end = y < thumb.top + 10 || y >= thumb.bottom - 10;
      if (c.At(x, y) != (end ? kBlue : kGreen)) return false;
    }
    return true;
  }));
}

TEST(ToolkitWindowTest, CloseSendsItsCodeAndTheLastMessageReachesTheWindow) {
  auto* raw = new FixtureWindow("main.xml", UILIB_ZIPRESOURCE);
  Opened w(raw);
  ASSERT_NE(w->Open(), nullptr);
  HWND hwnd = w->GetHWND();
  // Close posts WM_CLOSE with wParam 7; PumpUntil runs the loop until the window is destroyed.
  w->Close(7);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_EQ(w->closeParams, std::vector<WPARAM>{7});
  EXPECT_EQ(w->finalCalls, 1);
  // After WM_NCDESTROY the HWND is nullptr and OnFinalMessage has freed the form's tree.
  EXPECT_EQ(w->GetHWND(), nullptr);
  EXPECT_EQ(w->pm().GetRoot(), nullptr);
  w->Close(8);  // no window any more: nothing happens
  PumpMessages();
  EXPECT_EQ(w->closeParams.size(), 1u);
}

TEST(DialogBuilderTest, IncludesDefaultsAndProblemsOfAForm) {
  LoadFixturePackage();
  // A paint manager without a window, used only to build forms.
  CPaintManagerUI pm;
  CDialogBuilder builder;
  // With no callback, only the builder's own control kinds are known; the caller owns the returned
  // root, and GetError tells why it is nullptr.
  std::unique_ptr<CControlUI> root(builder.Create("viewer.xml", nullptr, &pm));
  ASSERT_NE(root, nullptr) << builder.GetError();
  EXPECT_TRUE(builder.GetWarnings().empty());
  auto* lines = dynamic_cast<CContainerUI*>(root->FindControl("lines"));
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->GetCount(), 15);
  // The viewer's Default for VScrollBar is kept on the paint manager as an attribute string.
  EXPECT_NE(pm.GetDefaultAttributeList("VScrollBar").find("width=\"8\""), std::string::npos);

  // The same builder and paint manager are reused; main.xml's Window attributes set the initial
  // size and the caption rectangle.
  std::unique_ptr<CControlUI> main(builder.Create("main.xml", nullptr, &pm));
  ASSERT_NE(main, nullptr) << builder.GetError();
  EXPECT_TRUE(builder.GetWarnings().empty());
  EXPECT_EQ(pm.GetInitSize().cx, 300);
  EXPECT_EQ(pm.GetCaptionRect().bottom, 40);

  struct Case {
    const char* xml;
    const char* error;  // part of the error; nullptr: builds, with a warning
  };
  // Each error is a part that must appear in GetError; the two nullptr cases build but must leave
  // exactly one warning.
  const Case cases[] = {
      {"<Window><Slider/></Window>", "unknown element <Slider>"},
      {"<Window><VerticalLayout><Include source='absent.xml'/></VerticalLayout></Window>", "absent.xml"},
      {"<Window><VerticalLayout/><VerticalLayout/></Window>", "more than one root control"},
      {"<Window size='10,10'/>", "holds no control"},
      {"<Window><VerticalLayout>", "byte"},
      {"<Form/>", "not <Window>"},
      {"<Window><Font id='1'/><Label/></Window>", "Font needs an id and a name"},
      {"<Window><Label colour='#FFFFFFFF'/></Window>", nullptr},
      {"<Window><Label textcolor='white'/></Window>", nullptr},
  };
  for (const Case& c : cases) {
    // GetWarnings is expected to cover the latest build only, since each warning case expects
    // exactly one.
    std::unique_ptr<CControlUI> built(builder.CreateFromText(c.xml, nullptr, &pm));
    if (c.error) {
      EXPECT_EQ(built, nullptr) << c.xml;
      EXPECT_NE(builder.GetError().find(c.error), std::string::npos) << c.xml << ": " << builder.GetError();
    } else {
      EXPECT_NE(built, nullptr) << c.xml;
      EXPECT_EQ(builder.GetWarnings().size(), 1u) << c.xml;
    }
  }
}

}  // namespace
}  // namespace toolkit
