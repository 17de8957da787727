// The keyboard focus among a window's windowless controls. The controls a
// person acts on (buttons and edit fields that are shown, enabled and inside
// the window) form a chain in reading order: Tab and Shift+Tab move along it,
// Space presses the focused button, the arrow and page keys scroll a window's
// scrolling text. A press of the mouse on such a control focuses it too, but
// the focus mark (a ring around the control) shows only once the keyboard
// was used, as Windows does with its own focus rectangles. When the focused
// control is hidden (its page left, a button that swaps with another), the
// focus passes, once the window's message is handled, to the control that
// now comes next in reading order from where it was, else to the one before.
#pragma once

#include <windows.h>

#include <vector>

namespace toolkit {

class CControlUI;
class CPaintManagerUI;

namespace focus {

// The reading order of rectangles: by lines from top to bottom, from left to
// right within a line. A rectangle joins the line of the one that opened it
// when its top lies above that one's vertical centre. Returns the indexes of
// rects in that order; equal rectangles keep their given order.
std::vector<size_t> ReadingOrder(const std::vector<RECT>& rects);

// The controls under root a person can act on now, in reading order: shown,
// enabled, focusable (CControlUI::IsFocusable) and meeting the client area.
std::vector<CControlUI*> Chain(CControlUI* root, const RECT& client);

// Where a move goes from a place in reading order: the control after (or
// before) the rectangle `from`, wrapping around the chain's ends; a control
// on the very place of `from` counts as after it. -1 for an empty chain.
int Neighbour(const std::vector<RECT>& chain, const RECT& from, bool forward);

}  // namespace focus

// One window's keyboard focus (its paint manager owns it).
class KeyboardFocus {
 public:
  explicit KeyboardFocus(CPaintManagerUI& pm) : pm_(pm) {}
  KeyboardFocus(const KeyboardFocus&) = delete;
  KeyboardFocus& operator=(const KeyboardFocus&) = delete;

  // How the focus came to a control.
  enum class Cause { Keyboard, Mouse, Program };

  // The focused control; nullptr when none.
  CControlUI* Get() const { return focused_; }
  // Whether the focus mark is drawn.
  bool MarkShown() const { return markShown_ && focused_; }
  // Focuses the control (nullptr: none). Keyboard shows the mark, Mouse hides
  // it, Program leaves it as it is. An edit field takes the window's focus.
  void Set(CControlUI* control, Cause cause);
  // Tab (forward) or Shift+Tab along the chain.
  void Move(bool forward);
  // Keys of the window (or of its edit field) the focus acts on; true when used.
  bool HandleKey(const MSG& msg);

  // The control is leaving the tree or hidden; when it is or holds the
  // focused one, the focus is lost and found again by RestoreIfLost.
  void Release(CControlUI* control);
  // After the window's outermost message: a lost focus passes on (see above).
  void RestoreIfLost();
  // The tree is freed: nothing is focused, nothing is to be found again.
  void Forget();

  // Draws the mark around the focused control when it shows.
  void PaintMark(HDC hDC) const;
  // The area the mark of that control covers, to repaint.
  RECT MarkArea(const CControlUI* control) const;

 private:
  // The focus moved to focused_: its mark is drawn, clients are told.
  void Changed();
  // The controls the focus may stand on now, in reading order (the layout
  // brought up to date first); empty without a window or a form.
  std::vector<CControlUI*> CurrentChain();

  CPaintManagerUI& pm_;
  CControlUI* focused_ = nullptr;
  bool markShown_ = false;
  bool lost_ = false;
  RECT anchor_{};  // where the focused (or lost) control last was
};

}  // namespace toolkit
