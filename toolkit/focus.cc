/*
 * Tracks which control has keyboard focus, moves it with Tab, Shift+Tab and Space, and scrolls
 * with the arrow, page, Home and End keys. Chain gathers the visible, enabled, focusable controls
 * that meet the client area and sorts them by ReadingOrder. Neighbour finds where a given
 * rectangle would fall in that order. KeyboardFocus keeps the focused control, the rectangle it
 * last occupied, whether it was lost through Release, and whether the mark is shown. Release then
 * RestoreIfLost passes the focus to the control nearest the one that went away.
 */
#include "toolkit/focus.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "toolkit/container.h"
#include "toolkit/paint_manager.h"
#include "toolkit/render.h"
#include "toolkit/rich_edit.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/ui_trace.h"

namespace toolkit {
namespace focus {
namespace {

// This is a pre-order walk: a control comes before its children. An invisible control hides its
// whole subtree, but a disabled or off-screen container is still searched.
void Collect(CControlUI* control, const RECT& client, std::vector<CControlUI*>& out) {
  if (!control || !control->IsVisible()) return;
  if (control->IsFocusable()) {
    RECT rc = control->GetLastPos(), meet;
    if (control->IsEnabled() && IntersectRect(&meet, &rc, &client)) out.push_back(control);
  }
  if (auto* container = dynamic_cast<CContainerUI*>(control)) {
    for (int i = 0; i < container->GetCount(); ++i) Collect(container->GetItemAt(i), client, out);
  }
}

// The chain's rectangles with `from` put first, in reading order; where
// `from` falls in that order (how many of the chain come before it).
size_t InsertionPoint(const std::vector<RECT>& chain, const RECT& from, std::vector<size_t>* sequence) {
  // from takes index 0, so chain index i becomes i+1 here and is shifted back when collected.
  // point counts the chain entries ordered ahead of from.
  std::vector<RECT> all;
  all.reserve(chain.size() + 1);
  all.push_back(from);
  all.insert(all.end(), chain.begin(), chain.end());
  size_t point = 0;
  sequence->clear();
  for (size_t index : ReadingOrder(all)) {
    if (index == 0) point = sequence->size();
    else sequence->push_back(index - 1);
  }
  return point;
}

}  // namespace

std::vector<size_t> ReadingOrder(const std::vector<RECT>& rects) {
  std::vector<size_t> byTop(rects.size());
  std::iota(byTop.begin(), byTop.end(), 0);
  // The sort is stable, so rectangles with equal tops keep their input order; from, at index 0,
  // precedes an identical rectangle.
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return rects[a].top < rects[b].top; });
  // Lines: a rectangle whose top lies above the centre of the line's first
  // one belongs to that line.
  std::vector<int> line(rects.size(), 0);
  int current = -1;
  LONG centre = 0;
  for (size_t index : byTop) {
    const RECT& r = rects[index];
    if (current < 0 || r.top >= centre) {
      ++current;
      centre = (r.top + r.bottom) / 2;
    }
    line[index] = current;
  }
  std::vector<size_t> order = byTop;
  // Stable again, so rectangles on one line with the same left keep their top order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (line[a] != line[b]) return line[a] < line[b];
    return rects[a].left < rects[b].left;
  });
  return order;
}

std::vector<CControlUI*> Chain(CControlUI* root, const RECT& client) {
  std::vector<CControlUI*> found;
  Collect(root, client, found);
  std::vector<RECT> rects;
  rects.reserve(found.size());
  for (CControlUI* c : found) rects.push_back(c->GetLastPos());
  std::vector<CControlUI*> chain;
  chain.reserve(found.size());
  for (size_t index : ReadingOrder(rects)) chain.push_back(found[index]);
  return chain;
}

int Neighbour(const std::vector<RECT>& chain, const RECT& from, bool forward) {
  // When from reads after every entry, point equals n: forward wraps to sequence[0] and backward
  // takes sequence[n-1]. With n = 3 and point = 1, forward gives sequence[1] and backward gives
  // sequence[0].
  if (chain.empty()) return -1;
  std::vector<size_t> sequence;
  size_t point = InsertionPoint(chain, from, &sequence);
  size_t n = sequence.size();
  return static_cast<int>(forward ? sequence[point % n] : sequence[(point + n - 1) % n]);
}

}  // namespace focus

namespace {

std::vector<RECT> RectsOf(const std::vector<CControlUI*>& chain) {
  std::vector<RECT> rects;
  rects.reserve(chain.size());
  for (CControlUI* c : chain) rects.push_back(c->GetLastPos());
  return rects;
}

// Also returns true when control is ancestor itself.
bool Within(const CControlUI* control, const CControlUI* ancestor) {
  for (const CControlUI* c = control; c; c = c->GetParent()) {
    if (c == ancestor) return true;
  }
  return false;
}

// The first container of the tree whose children scroll.
CContainerUI* FindScroller(CControlUI* control) {
  // This is a pre-order search that skips invisible containers and stops at the first container
  // with a vertical scroll bar. A non-container ends its branch.
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (!container || !container->IsVisible()) return nullptr;
  if (container->GetVerticalScrollBar()) return container;
  for (int i = 0; i < container->GetCount(); ++i) {
    if (CContainerUI* found = FindScroller(container->GetItemAt(i))) return found;
  }
  return nullptr;
}

std::string WindowText(HWND hwnd) {
  // Titles longer than 127 characters are cut off; the text only labels the trace line.
  wchar_t text[128] = {};
  GetWindowTextW(hwnd, text, 128);
  return WideToUtf8(text);
}

}  // namespace

// Keyboard shows the mark, Mouse hides it, and Program leaves it as it was. Setting the control
// that already has focus only repaints its mark when that flag changed.
void KeyboardFocus::Set(CControlUI* control, Cause cause) {
  bool markWas = markShown_;
  if (cause == Cause::Keyboard) markShown_ = true;
  if (cause == Cause::Mouse) markShown_ = false;
  lost_ = false;
  if (control == focused_) {
    if (markWas != markShown_ && focused_) pm_.Invalidate(MarkArea(focused_));
    return;
  }
  CControlUI* old = focused_;
  focused_ = control;
  // anchor_ remembers where the focus sits, so Move and RestoreIfLost can find a neighbour after
  // the control is gone.
  if (control) anchor_ = control->GetLastPos();
  // Keys must reach the window, or the edit field when it is the one
  // focused; only while the window has the keys already, so that a focus
  // passed on in the background takes no other window's keys away.
  HWND window = pm_.GetPaintWindow();
  HWND now = GetFocus();
  if (window && now && (now == window || IsChild(window, now))) {
    auto* field = dynamic_cast<CRichEditUI*>(control);
    HWND target = field && field->GetEditWindow() ? field->GetEditWindow() : window;
    if (now != target) SetFocus(target);
  }
  // The old mark is repainted away here, and Changed repaints the new one.
  if (old) pm_.Invalidate(MarkArea(old));
  Changed();
}

void KeyboardFocus::Changed() {
  if (!focused_) return;
  pm_.Invalidate(MarkArea(focused_));
  if (!focused_->GetName().empty()) UiTrace("focus", focused_->GetName(), WindowText(pm_.GetPaintWindow()));
  pm_.NotifyAccessibleFocus(focused_);
}

std::vector<CControlUI*> KeyboardFocus::CurrentChain() {
  HWND window = pm_.GetPaintWindow();
  if (!window || !pm_.GetRoot()) return {};
  // The layout is brought up to date first, so GetLastPos gives current positions for the client
  // test and the reading order.
  pm_.UpdateLayout();
  RECT client;
  GetClientRect(window, &client);
  return focus::Chain(pm_.GetRoot(), client);
}

void KeyboardFocus::Move(bool forward) {
  std::vector<CControlUI*> chain = CurrentChain();
  if (chain.empty()) return;
  int next;
  auto at = std::find(chain.begin(), chain.end(), focused_);
  int n = static_cast<int>(chain.size());
  // If the focused control is in the chain, the focus steps by one and wraps. If it is disabled,
  // off screen or released, the neighbour of its last place is used. An anchor of zero width means
  // nothing was focused, so Tab starts at the first control and Shift+Tab at the last.
  if (at != chain.end()) {
    int index = static_cast<int>(at - chain.begin());
    next = forward ? (index + 1) % n : (index + n - 1) % n;
  } else if (focused_ || lost_ || anchor_.right > anchor_.left) {
    // From where the focus was: a control that is disabled or went away.
    next = focus::Neighbour(RectsOf(chain), focused_ ? focused_->GetLastPos() : anchor_, forward);
  } else {
    next = forward ? 0 : n - 1;
  }
  Set(chain[static_cast<size_t>(next)], Cause::Keyboard);
}

bool KeyboardFocus::HandleKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  // GetKeyState is negative while the key is down. With Ctrl or Alt held, the key is left for
  // other handlers.
  bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  if (ctrl || alt) return false;
  bool inField = dynamic_cast<CRichEditUI*>(focused_) != nullptr;
  switch (msg.wParam) {
    case VK_TAB:
      Move(GetKeyState(VK_SHIFT) >= 0);
      return true;
    case VK_SPACE: {
      if (!focused_ || inField) return false;
      // A held key repeats: the button is pressed once.
      bool repeat = (msg.lParam & 0x40000000) != 0;
      if (!repeat && focused_->IsShown() && focused_->IsEnabled()) {
        // Space from the keyboard shows the mark even when the focus arrived by mouse.
        if (!markShown_) {
          markShown_ = true;
          pm_.Invalidate(MarkArea(focused_));
        }
        focused_->Activate();
      }
      return true;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: {
      // An edit field keeps its arrow, page, Home and End keys.
      if (inField) return false;
      CContainerUI* lines = FindScroller(pm_.GetRoot());
      if (!lines || !lines->GetVerticalScrollBar()) return false;
      int line = lines->GetVerticalScrollBar()->GetLineSize();
      // A page is the scroller's height minus one line, and at least one line. For example, a
      // scroller 300 high with 20-pixel lines scrolls 280.
      int page = std::max(line, static_cast<int>(lines->GetPos().bottom - lines->GetPos().top) - line);
      switch (msg.wParam) {
        case VK_UP: lines->ScrollBy(-line); break;
        case VK_DOWN: lines->ScrollBy(line); break;
        case VK_PRIOR: lines->ScrollBy(-page); break;
        case VK_NEXT: lines->ScrollBy(page); break;
        case VK_HOME: lines->SetScrollPos(0); break;
        default: lines->SetScrollPos(lines->GetScrollRange()); break;
      }
      return true;
    }
    default:
      return false;
  }
}

void KeyboardFocus::Release(CControlUI* control) {
  // Acts only when the control being released holds the focus or contains it. MarkArea(nullptr)
  // uses anchor_, which was just set to the focused control's place, so its mark is repainted
  // away.
  if (!focused_ || !control || !Within(focused_, control)) return;
  anchor_ = focused_->GetLastPos();
  focused_ = nullptr;
  lost_ = true;
  pm_.Invalidate(MarkArea(nullptr));
}

void KeyboardFocus::RestoreIfLost() {
  if (!lost_) return;
  // lost_ is cleared first, so an empty chain ends the restore for good.
  lost_ = false;
  std::vector<CControlUI*> chain = CurrentChain();
  if (chain.empty()) return;
  // The next in reading order from where the lost one was; at the end of the
  // chain, the one before it (no wrapping round to the top of the window).
  std::vector<RECT> rects = RectsOf(chain);
  int next = focus::Neighbour(rects, anchor_, true);
  int previous = focus::Neighbour(rects, anchor_, false);
  // Neighbour wraps: the next one lies before the anchor only when nothing follows it.
  std::vector<RECT> both{anchor_, rects[static_cast<size_t>(next)]};
  // ReadingOrder of the pair puts index 0, the anchor, first unless next reads before it.
  bool wrapped = focus::ReadingOrder(both)[0] != 0;
  // Cause::Program leaves the mark shown or hidden as it was.
  Set(chain[static_cast<size_t>(wrapped ? previous : next)], Cause::Program);
}

void KeyboardFocus::Forget() {
  focused_ = nullptr;
  lost_ = false;
  anchor_ = RECT{};
}

RECT KeyboardFocus::MarkArea(const CControlUI* control) const {
  RECT rc = control ? control->GetLastPos() : anchor_;
  // The margin is scaled to the window's DPI, so the repainted area covers the mark drawn around
  // the control.
  int margin = pm_.Scale(render::kFocusMarkMargin);
  InflateRect(&rc, margin, margin);
  return rc;
}

void KeyboardFocus::PaintMark(HDC hDC) const {
  if (!MarkShown() || !focused_->IsShown()) return;
  render::DrawFocusMark(hDC, focused_->GetLastPos(), pm_.GetDpi());
}

}  // namespace toolkit
