// The toolkit's windows as accessibility clients see them, through
// AccessibleObjectFromWindow in this process (the end-to-end tests ask from
// another one). The fixture skin's main.xml.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/testing/fixture_window.h"
#include "toolkit/testing/window_testing.h"
#include "toolkit/text.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

using testing::FixtureWindow;
using testing::OpenedWindow;
using testing::OpenShownWindow;
using testing::PumpMessages;
using testing::PumpUntil;

// COM for the test's thread, as the installer's WinMain has it.
struct ComScope {
  // COM is initialised for the test's thread and uninitialised when the scope ends; it must
  // outlive every IAccessible pointer the test holds.
  ComScope() { CoInitialize(nullptr); }
  ~ComScope() { CoUninitialize(); }
};

// Child ids travel in a VT_I4 VARIANT; CHILDID_SELF, which is 0, addresses the client area itself.
VARIANT Child(long id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

std::string Bstr(BSTR text) {
  // The BSTR's own length is used for the conversion; a null BSTR reads as an empty string, and
  // the BSTR is freed either way.
  std::string out = text ? WideToUtf8(std::wstring(text, SysStringLen(text))) : std::string();
  SysFreeString(text);
  return out;
}

// What a client reads of one child.
struct Element {
  std::string name;
  long role = 0;
  long state = 0;
  std::string value;
  std::string action;
};

Element Read(IAccessible* acc, long id) {
  // Each getter's failure leaves its field at the default: role and state are read only on S_OK,
  // and the text getters leave text null, which Bstr turns into "".
  Element e;
  BSTR text = nullptr;
  acc->get_accName(Child(id), &text);
  e.name = Bstr(text);
  VARIANT v;
  VariantInit(&v);
  if (acc->get_accRole(Child(id), &v) == S_OK) e.role = v.lVal;
  VariantInit(&v);
  if (acc->get_accState(Child(id), &v) == S_OK) e.state = v.lVal;
  text = nullptr;
  acc->get_accValue(Child(id), &text);
  e.value = Bstr(text);
  text = nullptr;
  acc->get_accDefaultAction(Child(id), &text);
  e.action = Bstr(text);
  return e;
}

// The children by name (unnamed ones as "#id").
std::map<std::string, long> IdsByName(IAccessible* acc) {
  std::map<std::string, long> ids;
  long count = 0;
  acc->get_accChildCount(&count);
  for (long id = 1; id <= count; ++id) {
    std::string name = Read(acc, id).name;
    // Unnamed children are keyed "#id"; when two children share a name, the later id wins.
    ids[name.empty() ? "#" + std::to_string(id) : name] = id;
  }
  return ids;
}

IAccessible* ClientOf(HWND hwnd) {
  IAccessible* acc = nullptr;
  // OBJID_CLIENT is negative and is cast to the DWORD the call takes; a failure only records an
  // error and returns nullptr, so callers ASSERT on it.
  EXPECT_EQ(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                       reinterpret_cast<void**>(&acc)),
            S_OK);
  return acc;
}

std::unique_ptr<OpenedWindow> OpenMain() { return OpenShownWindow("main.xml"); }

TEST(AccessibleTest, AClientReadsEveryControlsNameRoleStateAndValue) {
  ComScope com;
  auto w = OpenMain();
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  win->Find("btn_min")->SetAccessibleName("Réduire");
  win->Find<CRichEditUI>("edit_dir")->SetText("C:\\Program Files (x86)");
  win->Find<CProgressUI>("bar")->SetValue(42);
  // The object is asked for after the changes above, so the first read already sees the new name,
  // text and value.
  IAccessible* acc = ClientOf(hwnd);
  ASSERT_NE(acc, nullptr);

  // The client area: named by the window's text.
  Element self = Read(acc, CHILDID_SELF);
  EXPECT_EQ(self.name, "Fixture");
  EXPECT_EQ(self.role, ROLE_SYSTEM_CLIENT);

  // Its children in the tree's order; the page not shown is there, invisible;
  // the picture without text (the close button, unnamed here) is a nameless button.
  long count = 0;
  ASSERT_EQ(acc->get_accChildCount(&count), S_OK);
  struct Want {
    const char* name;
    long role;
    long set, clear;  // state bits that must be set, and clear
    const char* value;
    const char* action;
  };
  // Bits that a shown control must not have.
  const long kShown = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
  // One entry per child id, in tree order; the fifth entry is the message on the hidden page,
  // which must be invisible.
  const Want want[] = {
      {"Oké", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, kShown | STATE_SYSTEM_UNAVAILABLE, "", "Appuyer"},
      {"", ROLE_SYSTEM_TEXT, STATE_SYSTEM_FOCUSABLE, kShown, "C:\\Program Files (x86)", ""},
      {"", ROLE_SYSTEM_PROGRESSBAR, STATE_SYSTEM_READONLY, kShown | STATE_SYSTEM_FOCUSABLE, "42%", ""},
      {"Un texte bien trop long pour tenir ici", ROLE_SYSTEM_STATICTEXT, 0, kShown | STATE_SYSTEM_FOCUSABLE, "", ""},
      {"Voulez-vous vraiment quitter le programme d'installation maintenant ?", ROLE_SYSTEM_STATICTEXT,
       STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_FOCUSABLE, "", ""},
      {"Titre été", ROLE_SYSTEM_STATICTEXT, 0, kShown, "", ""},
      {"Réduire", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, kShown, "", "Appuyer"},
      {"", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, kShown, "", "Appuyer"},
  };
  ASSERT_EQ(count, static_cast<long>(std::size(want)));
  for (long id = 1; id <= count; ++id) {
    const Want& w = want[id - 1];
    Element e = Read(acc, id);
    EXPECT_EQ(e.name, w.name) << id;
    EXPECT_EQ(e.role, w.role) << id;
    // The state is checked by masks only, so bits not named here, such as focus, may vary.
    EXPECT_EQ(e.state & w.set, w.set) << id << ": state " << std::hex << e.state;
    EXPECT_EQ(e.state & w.clear, 0) << id << ": state " << std::hex << e.state;
    EXPECT_EQ(e.value, w.value) << id;
    EXPECT_EQ(e.action, w.action) << id;
  }

  // Where each one is, on the screen.
  CControlUI* face = win->Find("btn_face");
  RECT rc = face->GetPos();
  // Two points map the client rectangle to screen coordinates, which is what accLocation reports.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  long x = 0, y = 0, cx = 0, cy = 0;
  EXPECT_EQ(acc->accLocation(&x, &y, &cx, &cy, Child(1)), S_OK);
  EXPECT_EQ((RECT{x, y, x + cx, y + cy}.left), rc.left);
  EXPECT_EQ(y, rc.top);
  EXPECT_EQ(cx, rc.right - rc.left);
  EXPECT_EQ(cy, rc.bottom - rc.top);
  VARIANT at;
  VariantInit(&at);
  // Child 1 is btn_face, so the centre of its rectangle hits it.
  EXPECT_EQ(acc->accHitTest((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, &at), S_OK);
  EXPECT_EQ(at.vt, VT_I4);
  EXPECT_EQ(at.lVal, 1);
  RECT window;
  GetWindowRect(hwnd, &window);
  VariantInit(&at);
  // This point lies in the page's empty part: it is inside the client area but over no child, so
  // the area itself answers.
  EXPECT_EQ(acc->accHitTest(window.left + 150, window.top + 190, &at), S_OK);  // the page's empty part
  EXPECT_EQ(at.lVal, CHILDID_SELF);
  VariantInit(&at);
  // Outside the window nothing is hit, so the call returns S_FALSE and leaves the VARIANT empty.
  EXPECT_EQ(acc->accHitTest(window.right + 50, window.top + 10, &at), S_FALSE);
  EXPECT_EQ(at.vt, VT_EMPTY);

  // Walking the children; ids outside them are refused.
  VARIANT next;
  VariantInit(&next);
  EXPECT_EQ(acc->accNavigate(NAVDIR_FIRSTCHILD, Child(CHILDID_SELF), &next), S_OK);
  EXPECT_EQ(next.lVal, 1);
  VariantInit(&next);
  // There is no child after the last one.
  EXPECT_EQ(acc->accNavigate(NAVDIR_NEXT, Child(count), &next), S_FALSE);
  BSTR none = nullptr;
  // One past the last id is unknown, so every getter refuses it.
  EXPECT_EQ(acc->get_accName(Child(count + 1), &none), E_INVALIDARG);
  IDispatch* parent = nullptr;
  EXPECT_EQ(acc->get_accParent(&parent), S_OK);
  ASSERT_NE(parent, nullptr);
  parent->Release();

  // The edit field's value can be set too.
  BSTR folder = SysAllocString(L"D:\\Jeux");
  // Child 2 is the edit field; the new value reaches the control's text at once.
  EXPECT_EQ(acc->put_accValue(Child(2), folder), S_OK);
  SysFreeString(folder);
  EXPECT_EQ(win->Find("edit_dir")->GetText(), "D:\\Jeux");

  // Once the window is gone, the object a client still holds answers no more.
  DestroyWindow(hwnd);
  // Pumping lets the window's destruction run, which disconnects the object.
  PumpMessages();
  // The proxy answers with RPC_E_DISCONNECTED rather than crashing; the client's reference must
  // still be released.
  EXPECT_EQ(acc->get_accChildCount(&count), RPC_E_DISCONNECTED);
  acc->Release();
}

TEST(AccessibleTest, TheDefaultActionPressesAButtonAfterTheCallAndFocusFollowsTheClient) {
  ComScope com;
  auto w = OpenMain();
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  IAccessible* acc = ClientOf(hwnd);
  ASSERT_NE(acc, nullptr);
  std::map<std::string, long> ids = IdsByName(acc);
  long face = ids.at("Oké");

  EXPECT_EQ(acc->accDoDefaultAction(Child(face)), S_OK);
  // The default action posts a message to the window, so no click has happened while the call was
  // running.
  EXPECT_EQ(win->Count("click"), 0);  // not inside the client's call
  // Pumping delivers the posted message, and the button sends its click then.
  EXPECT_TRUE(PumpUntil([&] { return win->Count("click") == 1; }));
  EXPECT_EQ(win->notes.back().sender, "btn_face");
  // Controls without an action, and a button that is disabled, are not pressed.
  EXPECT_EQ(acc->accDoDefaultAction(Child(ids.at("Titre été"))), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(acc->accDoDefaultAction(Child(CHILDID_SELF)), DISP_E_MEMBERNOTFOUND);
  win->Find("btn_face")->SetEnabled(false);
  VARIANT state;
  VariantInit(&state);
  acc->get_accState(Child(face), &state);
  EXPECT_NE(state.lVal & STATE_SYSTEM_UNAVAILABLE, 0);
  // A disabled button cannot be pressed now, so the call fails with E_FAIL and posts nothing.
  EXPECT_EQ(acc->accDoDefaultAction(Child(face)), E_FAIL);
  PumpMessages();
  // The count stays at one after pumping, which shows that no message was posted.
  EXPECT_EQ(win->Count("click"), 1);
  win->Find("btn_face")->SetEnabled(true);

  // The client moves the keyboard focus; get_accFocus and the state say where it is.
  EXPECT_EQ(acc->accSelect(SELFLAG_TAKEFOCUS, Child(face)), S_OK);
  // The keyboard focus moves at once, without pumping.
  EXPECT_EQ(win->pm().GetKeyboardFocus().Get(), win->Find("btn_face"));
  VARIANT focused;
  VariantInit(&focused);
  // The window may lack the system focus when another window is in front; get_accFocus then has no
  // focused child to report, so the check runs only when the window holds the focus.
  if (GetFocus() == hwnd) {
    EXPECT_EQ(acc->get_accFocus(&focused), S_OK);
    EXPECT_EQ(focused.lVal, face);
    VariantInit(&state);
    acc->get_accState(Child(face), &state);
    EXPECT_NE(state.lVal & STATE_SYSTEM_FOCUSED, 0);
  }
  // A label cannot take it.
  EXPECT_EQ(acc->accSelect(SELFLAG_TAKEFOCUS, Child(ids.at("Titre été"))), S_FALSE);
  acc->Release();
}

// WinEvents raised in this process, as an out-of-context hook receives them.
std::vector<std::vector<long>>* g_events = nullptr;
// Out-of-context events arrive through this thread's message queue, so they are seen only while
// messages are pumped; only client-area events are kept, as event, window and child.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  if (g_events && object == OBJID_CLIENT) {
    g_events->push_back({static_cast<long>(event), static_cast<long>(reinterpret_cast<INT_PTR>(hwnd)), child});
  }
}

TEST(AccessibleTest, ChangesRaiseTheirWinEvents) {
  ComScope com;
  auto w = OpenMain();
  FixtureWindow* win = w->get();
  HWND hwnd = win->GetHWND();
  AccessibleWindow& access = win->pm().GetAccessible();
  std::vector<std::vector<long>> events;
  g_events = &events;
  // The hook listens to every thread of this process, with no DLL, and calls OnEvent out of
  // context.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &OnEvent, GetCurrentProcessId(), 0,
                                       WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  // Pumps until the event for this window and child has been recorded, or until PumpUntil gives
  // up.
  auto raised = [&](DWORD event, long child) {
    long window = static_cast<long>(reinterpret_cast<INT_PTR>(hwnd));
    return PumpUntil([&] {
      for (const auto& e : events) {
        if (e[0] == static_cast<long>(event) && e[1] == window && e[2] == child) return true;
      }
      return false;
    });
  };
  CControlUI* face = win->Find("btn_face");
  // The Keyboard cause is given here; the test then expects a focus event for the button's child
  // id.
  win->pm().GetKeyboardFocus().Set(face, KeyboardFocus::Cause::Keyboard);
  EXPECT_TRUE(raised(EVENT_OBJECT_FOCUS, access.ChildId(face)));
  win->Find<CProgressUI>("bar")->SetValue(42);
  EXPECT_TRUE(raised(EVENT_OBJECT_VALUECHANGE, access.ChildId(win->Find("bar"))));
  face->SetText("Non");
  EXPECT_TRUE(raised(EVENT_OBJECT_NAMECHANGE, access.ChildId(face)));
  face->SetEnabled(false);
  EXPECT_TRUE(raised(EVENT_OBJECT_STATECHANGE, access.ChildId(face)));
  face->SetVisible(false);
  EXPECT_TRUE(raised(EVENT_OBJECT_HIDE, access.ChildId(face)));
  // Showing the other page changes the set of shown children, so a reorder of the client area is
  // raised with CHILDID_SELF.
  win->Find<CTabLayoutUI>("tabs")->SelectItem(1);
  EXPECT_TRUE(raised(EVENT_OBJECT_REORDER, CHILDID_SELF));
  // The hook is removed before g_events is cleared, because events is local to this test.
  UnhookWinEvent(hook);
  g_events = nullptr;
}

}  // namespace
}  // namespace toolkit
