// The wizard's dialogs, built from the installer's own skin package (carried
// by this test program as ZIPRES 151, as the installer carries it): what each
// is, what its clicks report, and that a dialog's window never outlives the
// dialog, nor calls back an owner that is going.
#include "ui/dialogs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/testing/fixture_window.h"
#include "toolkit/testing/window_testing.h"

namespace {

using toolkit::testing::FixtureWindow;
using toolkit::testing::PumpMessages;

// The wizard's window, which makes the skin package and its shared fonts the
// process's, as in the installer; it stays until the test program ends (under
// Wine, destroying a shown window waits about 2 s for the X server).
class DialogsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    wizard_ = new FixtureWindow("install.xml", toolkit::UILIB_ZIPRESOURCE);
    ASSERT_NE(wizard_->Open(), nullptr);
  }

  // What the result callback of a dialog received.
  std::vector<bool> results_;
  std::function<void(bool)> Recorder() {
    return [this](bool result) { results_.push_back(result); };
  }

  // A click on the dialog's control of that name, as the toolkit notifies it.
  static void Click(SkinDialog& dialog, const char* name) {
    toolkit::CControlUI* control = dialog.GetPaintManager().FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    toolkit::TNotifyUI msg;
    msg.sType = "click";
    msg.pSender = control;
    dialog.Notify(msg);
    PumpMessages();
  }

  static std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
  }

  static std::string TextOf(HWND hwnd) {
    char text[64] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
  }

  static FixtureWindow* wizard_;
};

FixtureWindow* DialogsTest::wizard_ = nullptr;

TEST_F(DialogsTest, EachIsTheWindowItsDataNames) {
  struct Case {
    const DialogForm& form;
    const char* className;
    const char* text;
    bool topmost;
    const char* control;  // a control its form carries
  };
  const Case cases[] = {
      {SmartMessageBox, "SMART_MESSAGE_BOX", "SmartMessageBox", true, "btn_cancel"},
      {eulaTxt, "EULA_TXT", "eulaTxt", true, "btn_close"},
      {privacypolicyTxt, "PRIVACY_POLICY_TXT", "privacypolicyTxt", true, "btn_close"},
      {PathMessageBox, "PATH_MESSAGE_BOX", "PathMessageBox", false, "btn_ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SkinDialog dialog(c.form);
    EXPECT_EQ(dialog.GetHWND(), nullptr) << "no window before its first showing";
    ASSERT_TRUE(dialog.Show(nullptr));
    HWND hwnd = dialog.GetHWND();
    EXPECT_EQ(ClassOf(hwnd), c.className);
    EXPECT_EQ(TextOf(hwnd), c.text);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    const LONG_PTR exStyle = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << "no taskbar button";
    EXPECT_EQ((exStyle & WS_EX_TOPMOST) != 0, c.topmost);
    EXPECT_NE(dialog.GetPaintManager().FindControl(c.control), nullptr) << "its form: " << c.control;
    // Hidden and shown again: the same window.
    dialog.Hide();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    ASSERT_TRUE(dialog.Show(nullptr));
    EXPECT_EQ(dialog.GetHWND(), hwnd);
  }
}

TEST_F(DialogsTest, ClicksReportAndHideAsTheFormSays) {
  struct Case {
    const DialogForm& form;
    const char* control;
    std::vector<bool> reported;
    bool visibleAfter;
  };
  const Case cases[] = {
      {SmartMessageBox, "btn_ok", {true}, true},  // the wizard ends; the box stays on screen
      {SmartMessageBox, "btn_cancel", {false}, false},
      {SmartMessageBox, "btn_close", {false}, false},
      {SmartMessageBox, "lblMsg", {}, true},  // any other control: nothing
      {eulaTxt, "btn_close", {false}, false},  // the viewers' only button
      {PathMessageBox, "btn_ok", {}, false},  // any click hides it, nothing is reported
      {PathMessageBox, "btn_close", {}, false},
      {PathMessageBox, "lblMsg", {}, false},
  };
  // One dialog of each form, shown again for each case, as the wizard does.
  std::map<std::string, std::unique_ptr<SkinDialog>> dialogs;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form.windowText) + " " + c.control);
    results_.clear();
    std::unique_ptr<SkinDialog>& dialog = dialogs[c.form.windowText];
    if (!dialog) dialog = std::make_unique<SkinDialog>(c.form);
    ASSERT_TRUE(dialog->Show(Recorder()));
    ASSERT_TRUE(IsWindowVisible(dialog->GetHWND()));

    Click(*dialog, c.control);

    EXPECT_EQ(results_, c.reported);
    EXPECT_EQ(IsWindowVisible(dialog->GetHWND()) != FALSE, c.visibleAfter);
  }
}

// The owner goes (the wizard at its end) while a dialog is shown: the
// dialog's window goes with the dialog, and its result callback, which would
// call into the owner, is not called. (The four differ only in their data.)
TEST_F(DialogsTest, AWindowNeverOutlivesItsDialogNorCallsBackItsOwner) {
  for (const DialogForm* form : {&SmartMessageBox, &PathMessageBox}) {
    SCOPED_TRACE(form->windowText);
    results_.clear();
    HWND hwnd = nullptr;
    {
      auto dialog = std::make_unique<SkinDialog>(*form);
      ASSERT_TRUE(dialog->Show(Recorder()));
      hwnd = dialog->GetHWND();
      ASSERT_TRUE(IsWindow(hwnd));
    }
    EXPECT_FALSE(IsWindow(hwnd)) << "the window outlived its dialog";
    PumpMessages();
    EXPECT_EQ(results_, std::vector<bool>{});
  }
  // A dialog that never showed has no window to destroy.
  SkinDialog never(SmartMessageBox);
}

// Closed by the system (Alt+F4): the user declined, and the next showing
// makes a new window.
TEST_F(DialogsTest, AWindowClosedByTheSystemReportsFalseAndComesBack) {
  SkinDialog dialog(SmartMessageBox);
  ASSERT_TRUE(dialog.Show(Recorder()));
  HWND first = dialog.GetHWND();
  SendMessageA(first, WM_SYSCOMMAND, SC_CLOSE, 0);
  PumpMessages();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(dialog.GetHWND(), nullptr);
  EXPECT_EQ(results_, std::vector<bool>{false});
  ASSERT_TRUE(dialog.Show(Recorder()));
  EXPECT_TRUE(IsWindow(dialog.GetHWND()));
}

}  // namespace
