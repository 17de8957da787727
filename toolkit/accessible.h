// A window's face to screen readers and other accessibility clients
// (Microsoft Active Accessibility). The window answers WM_GETOBJECT for its
// client area with an IAccessible object whose children are the window's
// windowless controls that have a role (CControlUI::GetAccessibleRole), as
// simple elements: child id n is the n-th of them in the tree, fixed once the
// window's tree is first shown to a client. Each has its name, role, state
// (focused, focusable, unavailable, invisible, offscreen), location, value and
// default action; the default action presses the control as Space does,
// after the call has returned. Changes raise the matching WinEvents
// (NotifyWinEvent): focus, name, value, state, show and hide, and a reorder of
// the client area when another page shows.
//
// oleacc.dll is no KnownDLL: the executable delay-loads it, so that it is
// loaded, from the system folder, when a client first asks.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace toolkit {

class CControlUI;
class CPaintManagerUI;
class ClientObject;

class AccessibleWindow {
 public:
  explicit AccessibleWindow(CPaintManagerUI& pm);
  // Clients that still hold the object get errors from then on.
  ~AccessibleWindow();
  AccessibleWindow(const AccessibleWindow&) = delete;
  AccessibleWindow& operator=(const AccessibleWindow&) = delete;

  // WM_GETOBJECT: true (and *result set) when the client area's object was
  // asked for and given.
  bool OnGetObject(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The message the default action posts to the window: true (and the
  // control pressed) when it is that message.
  bool OnActivateMessage(UINT uMsg, WPARAM wParam);

  // The client area's role (ROLE_SYSTEM_CLIENT until set: a message box is
  // ROLE_SYSTEM_ALERT) and name (the window's text until set).
  void SetRole(long role) { role_ = role; }
  long GetRole() const { return role_; }
  void SetName(const std::string& name) { name_ = name; }
  std::string GetName() const;
  HWND GetWindow() const;

  // Raises a WinEvent about the control (nullptr: the client area itself).
  void Notify(DWORD event, const CControlUI* control);

  // The tree was replaced or freed: the child list is made anew when next
  // needed, and clients of the old object get errors.
  void Reset();

  // --- What the object answers (also used by tests in the process) ---------
  // The controls shown to clients; child id n is element n - 1.
  const std::vector<CControlUI*>& Children();
  // The child id of a control; 0 when it is not shown to clients.
  long ChildId(const CControlUI* control);
  // The control of a child id; nullptr for CHILDID_SELF and unknown ids.
  CControlUI* Control(long childId);
  // STATE_SYSTEM_... of a child (CHILDID_SELF: the client area).
  long State(long childId);
  // Location of a child on the screen; false for unknown ids.
  bool Location(long childId, RECT* screen);
  // The child at a point of the screen: its id, CHILDID_SELF over the client
  // area elsewhere, -1 outside it.
  long HitTest(POINT screen);
  // The focused child (CHILDID_SELF: the client area itself), -1 when the
  // window has not the keyboard focus.
  long Focused();
  // Presses the child later (the default action); false when it has none or
  // cannot be pressed now.
  bool DoDefaultAction(long childId);
  // Gives the child the keyboard focus; false when it cannot take it.
  bool TakeFocus(long childId);

 private:
  CPaintManagerUI& pm_;
  long role_;
  std::string name_;
  bool built_ = false;
  std::vector<CControlUI*> children_;
  std::map<const CControlUI*, long> ids_;
  ClientObject* object_ = nullptr;  // one reference held while the window lives
};

}  // namespace toolkit
