// The keyboard in the toolkit's windows: Tab and Shift+Tab along the
// controls in reading order, Space, the focus mark, and where the focus goes
// when its control is hidden. The fixture skin's main.xml: the window
// buttons in the top row, then the page's button, edit field and bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testing/fixture_window.h"
#include "toolkit/testing/window_testing.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

using testing::CaptureWindow;
using testing::FixtureWindow;
using testing::OpenedWindow;
using testing::OpenShownWindow;
using testing::PumpMessages;
using testing::PumpUntil;

constexpr uint32_t kMarkDark = 0x23303F, kWhite = 0xFFFFFF;

// Shift held (or not) for the keys that follow, as the thread's key state says.
void HoldShift(bool held) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = held ? 0x80 : 0;
  keys[VK_LSHIFT] = held ? 0x80 : 0;
  SetKeyboardState(keys);
}

// Presses a key where the window's keys go (the window or its edit field),
// as the message loop would; true when the toolkit used it.
bool Press(HWND hwnd, WPARAM key, bool shift = false, bool repeat = false) {
  HWND focus = GetFocus();
  HWND target = focus && (focus == hwnd || IsChild(hwnd, focus)) ? focus : hwnd;
  HoldShift(shift);
  MSG msg{target, WM_KEYDOWN, key, repeat ? 0x40000001 : 1, GetTickCount(), {}};
  bool used = CPaintManagerUI::TranslateMessage(&msg);
  if (!used) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  HoldShift(false);
  PumpMessages();
  return used;
}

std::string Focused(FixtureWindow* w) {
  CControlUI* control = w->pm().GetKeyboardFocus().Get();
  return control ? control->GetName() : std::string("(none)");
}

std::unique_ptr<OpenedWindow> OpenMain() { return OpenShownWindow("main.xml"); }

TEST(KeyboardTest, TabWalksTheControlsInReadingOrderAndShiftTabWalksBack) {
  auto w = OpenMain();
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  EXPECT_EQ(Focused(win), "(none)");
  std::vector<std::string> walked;
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(Press(hwnd, VK_TAB));
    walked.push_back(Focused(win));
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"btn_min", "btn_close", "btn_face", "edit_dir", "btn_min"}));
  std::vector<std::string> back;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Press(hwnd, VK_TAB, true));
    back.push_back(Focused(win));
  }
  EXPECT_EQ(back, (std::vector<std::string>{"edit_dir", "btn_face", "btn_close", "btn_min"}));
}

TEST(KeyboardTest, TheEditFieldTakesTheKeysAndTabLeavesIt) {
  auto w = OpenMain();
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  HWND edit = win->Find<CRichEditUI>("edit_dir")->GetEditWindow();
  for (int i = 0; i < 4; ++i) Press(hwnd, VK_TAB);
  ASSERT_EQ(Focused(win), "edit_dir");
  EXPECT_EQ(GetFocus(), edit);
  // Space is the field's own: it is not taken, and no button is pressed.
  EXPECT_FALSE(Press(hwnd, VK_SPACE));
  EXPECT_EQ(win->Count("click"), 0);
  // Tab from inside the field goes on to the next control; the window has the keys again.
  EXPECT_TRUE(Press(hwnd, VK_TAB));
  EXPECT_EQ(Focused(win), "btn_min");
  EXPECT_EQ(GetFocus(), hwnd);
  // A click into the field (the field takes the focus itself) makes it the focused control.
  SetFocus(edit);
  PumpMessages();
  EXPECT_EQ(Focused(win), "edit_dir");
}

TEST(KeyboardTest, SpacePressesTheFocusedButtonOnceAndNeverADisabledOne) {
  auto w = OpenMain();
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  // Before anything is focused, Space is not the toolkit's.
  EXPECT_FALSE(Press(hwnd, VK_SPACE));
  for (int i = 0; i < 3; ++i) Press(hwnd, VK_TAB);
  ASSERT_EQ(Focused(win), "btn_face");
  EXPECT_TRUE(Press(hwnd, VK_SPACE));
  ASSERT_EQ(win->Count("click"), 1);
  EXPECT_EQ(win->notes.back().sender, "btn_face");
  // A held key repeats: still one press.
  EXPECT_TRUE(Press(hwnd, VK_SPACE, false, true));
  EXPECT_EQ(win->Count("click"), 1);
  // Disabled, the button keeps the focus but is not pressed; Tab goes on from it.
  auto* face = win->Find<CButtonUI>("btn_face");
  face->SetEnabled(false);
  EXPECT_EQ(Focused(win), "btn_face");
  EXPECT_TRUE(Press(hwnd, VK_SPACE));
  EXPECT_EQ(win->Count("click"), 1);
  EXPECT_TRUE(Press(hwnd, VK_TAB));
  EXPECT_EQ(Focused(win), "edit_dir");
  EXPECT_TRUE(Press(hwnd, VK_TAB, true));
  EXPECT_EQ(Focused(win), "btn_close");
  // Escape and Return stay the window's (its filter sees them; nothing is pressed).
  face->SetEnabled(true);
  win->pm().GetKeyboardFocus().Set(face, KeyboardFocus::Cause::Keyboard);
  Press(hwnd, VK_RETURN);
  Press(hwnd, VK_ESCAPE);
  EXPECT_EQ(win->Count("click"), 1);
  EXPECT_EQ(win->keys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
}

TEST(KeyboardTest, TheFocusMarkShowsOnlyOnceTheKeyboardWasUsed) {
  auto w = OpenMain();
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  CControlUI* face = win->Find("btn_face");
  RECT rc = face->GetPos();
  // The dark ring lies 2 and 3 pixels outside the button, on the white page.
  POINT ring{rc.left - 3, (rc.top + rc.bottom) / 2};
  POINT ringTop{(rc.left + rc.right) / 2, rc.top - 2};
  auto shows = [&](uint32_t rgb) {
    return PumpUntil([&] {
      testing::Capture c = CaptureWindow(hwnd);
      return c.At(ring.x, ring.y) == rgb && c.At(ringTop.x, ringTop.y) == rgb;
    });
  };
  EXPECT_TRUE(shows(kWhite));
  // A click focuses the button, without a mark.
  POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
  EXPECT_EQ(Focused(win), "btn_face");
  EXPECT_TRUE(shows(kWhite));
  // The keyboard shows it: Tab away and back.
  Press(hwnd, VK_TAB);
  Press(hwnd, VK_TAB, true);
  EXPECT_EQ(Focused(win), "btn_face");
  EXPECT_TRUE(shows(kMarkDark));
  // The mouse hides it again.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
  EXPECT_TRUE(shows(kWhite));
}

TEST(KeyboardTest, AHiddenFocusedControlPassesTheFocusOnOnceTheMessageIsHandled) {
  auto w = OpenMain();
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  Press(hwnd, VK_TAB);
  ASSERT_EQ(Focused(win), "btn_min");
  // Hidden: no focus until the window's message is done, then the next in
  // reading order from where it was (the close button, moved up to its place).
  win->Find("btn_min")->SetVisible(false);
  EXPECT_EQ(Focused(win), "(none)");
  SendMessageW(hwnd, WM_NULL, 0, 0);
  EXPECT_EQ(Focused(win), "btn_close");
  // From the edit field, its page leaving: nothing follows it on the other
  // page, so the one before it; the window has the keys again.
  Press(hwnd, VK_TAB);
  Press(hwnd, VK_TAB);
  ASSERT_EQ(Focused(win), "edit_dir");
  win->Find<CTabLayoutUI>("tabs")->SelectItem(1);
  SendMessageW(hwnd, WM_NULL, 0, 0);
  EXPECT_EQ(Focused(win), "btn_close");
  EXPECT_EQ(GetFocus(), hwnd);
  EXPECT_TRUE(Press(hwnd, VK_TAB));
  EXPECT_EQ(Focused(win), "btn_close");  // the only one left
  // The tree goes away with the window: nothing is left focused.
  DestroyWindow(hwnd);
  PumpMessages();
  EXPECT_EQ(win->pm().GetKeyboardFocus().Get(), nullptr);
}

}  // namespace
}  // namespace toolkit
