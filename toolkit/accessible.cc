/*
 * Gives a toolkit window's client area an IAccessible object, so accessibility clients can list,
 * read, focus and activate its controls. AccessibleWindow builds, on first need, a flat list of
 * the controls that have an accessible role, numbered 1..n in tree order; these numbers are the
 * child ids. ClientObject is created on the first OBJID_CLIENT request through OnGetObject. It
 * checks each child id with Child and delegates to the window, keeping only a back pointer. Reset
 * clears that pointer and the list, so the next call rebuilds the list. Default actions are posted
 * as a registered message, which the window has to pass to OnActivateMessage.
 */
#include "toolkit/accessible.h"

#include <oleacc.h>

#include <algorithm>

#include "toolkit/container.h"
#include "toolkit/focus.h"
#include "toolkit/paint_manager.h"
#include "toolkit/rich_edit.h"
#include "toolkit/text.h"

namespace toolkit {
namespace {

// The message the default action posts to the window (wParam: child id).
UINT ActivateMessage() {
  // Registered on the first call and cached. RegisterWindowMessageW returns the same id for the
  // same name, so the poster and the receiver agree on it.
  static const UINT message = RegisterWindowMessageW(L"MarrowtideToolkitAccessibleAction");
  return message;
}

BSTR ToBstr(const std::string& utf8) {
  std::wstring wide = Utf8ToWide(utf8);
  // The caller owns the returned BSTR. It is null when allocation fails.
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// A text answer: S_FALSE and no string when there is none.
HRESULT Text(const std::string& utf8, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An empty string yields S_FALSE and a null string, the IAccessible answer for "no value".
  if (utf8.empty()) return S_FALSE;
  *out = ToBstr(utf8);
  return *out ? S_OK : E_OUTOFMEMORY;
}

bool Meets(const RECT& a, const RECT& b) {
  RECT meet;
  // Rectangles that only touch at an edge do not meet, because their intersection is empty.
  return IntersectRect(&meet, &a, &b) != FALSE;
}

}  // namespace

// The IAccessible object of a window's client area. It holds no reference to
// the window's controls: every call asks the AccessibleWindow, and once the
// window is gone (Disconnect) every call fails with RPC_E_DISCONNECTED.
class ClientObject final : public IAccessible {
 public:
  // refs_ starts at 1 for the reference AccessibleWindow keeps in object_ and releases in Reset.
  explicit ClientObject(AccessibleWindow* owner) : owner_(owner) {}
  // Only clears the back pointer. The object itself lives on while clients still hold references.
  void Disconnect() { owner_ = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // IAccessible derives from IDispatch, which derives from IUnknown, so one pointer answers all
    // three.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&refs_);
    // The destructor is private, so only the last Release deletes the object.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: clients call IAccessible's methods directly; no type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!owner_) return RPC_E_DISCONNECTED;
    HWND hwnd = Window();
    // The parent is the system's window object for the same HWND.
    return hwnd ? AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                             reinterpret_cast<void**>(parent))
                : RPC_E_DISCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!owner_) return RPC_E_DISCONNECTED;
    *count = static_cast<long>(owner_->Children().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    // The controls are simple elements: no object of their own.
    return id == CHILDID_SELF ? E_INVALIDARG : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name) *name = nullptr;
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    // owner_ is non-null here, because Child returns S_OK only while connected. Control(id) is
    // non-null, because Child has already rejected unknown ids.
    return Text(id == CHILDID_SELF ? owner_->GetName() : owner_->Control(id)->GetAccessibleName(), name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value) *value = nullptr;
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    return Text(id == CHILDID_SELF ? std::string() : owner_->Control(id)->GetAccessibleValue(), value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override { return NoText(child, text); }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    VariantInit(role);
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    role->vt = VT_I4;
    role->lVal = id == CHILDID_SELF ? owner_->GetRole() : owner_->Control(id)->GetAccessibleRole();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    VariantInit(state);
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    state->vt = VT_I4;
    state->lVal = owner_->State(id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override { return NoText(child, text); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    // -1 means no help topic.
    if (topic) *topic = -1;
    return NoText(child, file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override { return NoText(child, text); }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focused) override {
    if (!focused) return E_POINTER;
    VariantInit(focused);
    if (!owner_) return RPC_E_DISCONNECTED;
    // -1 means the focus is outside this window, answered as S_FALSE with VT_EMPTY.
    long id = owner_->Focused();
    if (id < 0) return S_FALSE;
    focused->vt = VT_I4;
    focused->lVal = id;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selected) override {
    if (!selected) return E_POINTER;
    VariantInit(selected);
    // No control reports a selection, so a connected object always answers S_FALSE.
    return owner_ ? S_FALSE : RPC_E_DISCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (action) *action = nullptr;
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    return Text(id == CHILDID_SELF ? std::string() : owner_->Control(id)->GetAccessibleAction(), action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    // Only SELFLAG_TAKEFOCUS on a child is supported. Any other flag, or the window itself, gets
    // DISP_E_MEMBERNOTFOUND.
    if (!(flags & SELFLAG_TAKEFOCUS) || id == CHILDID_SELF) return DISP_E_MEMBERNOTFOUND;
    return owner_->TakeFocus(id) ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    RECT rc;
    // When the window is gone, S_FALSE is returned and all four values stay zero.
    if (!owner_->Location(id, &rc)) return S_FALSE;
    *left = rc.left;
    *top = rc.top;
    *width = rc.right - rc.left;
    *height = rc.bottom - rc.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    VariantInit(end);
    long id;
    if (HRESULT hr = Child(start, &id); hr != S_OK) return hr;
    long count = static_cast<long>(owner_->Children().size());
    long to = 0;
    // Ids are siblings in list order. With 5 children, NEXT from 5 gives 6 and PREVIOUS from 1
    // gives 0; both are out of range. Directions not handled here leave to at 0, so every one of
    // them gets S_FALSE.
    if (id == CHILDID_SELF && direction == NAVDIR_FIRSTCHILD) to = 1;
    else if (id == CHILDID_SELF && direction == NAVDIR_LASTCHILD) to = count;
    else if (id != CHILDID_SELF && direction == NAVDIR_NEXT) to = id + 1;
    else if (id != CHILDID_SELF && direction == NAVDIR_PREVIOUS) to = id - 1;
    if (to < 1 || to > count) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* at) override {
    if (!at) return E_POINTER;
    VariantInit(at);
    if (!owner_) return RPC_E_DISCONNECTED;
    // HitTest returns -1 outside the client area and CHILDID_SELF over the background.
    long id = owner_->HitTest(POINT{x, y});
    if (id < 0) return S_FALSE;
    at->vt = VT_I4;
    at->lVal = id;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    // A control whose action text is empty has no default action.
    if (id == CHILDID_SELF || owner_->Control(id)->GetAccessibleAction().empty()) return DISP_E_MEMBERNOTFOUND;
    // DoDefaultAction only posts a message, so S_OK means the action is queued, not done.
    return owner_->DoDefaultAction(id) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    // Only rich edit fields accept a value; every other control gets DISP_E_MEMBERNOTFOUND.
    auto* field = dynamic_cast<CRichEditUI*>(owner_->Control(id));
    if (!field) return DISP_E_MEMBERNOTFOUND;
    if (!field->IsShown() || !field->IsEnabled()) return E_FAIL;
    // A null BSTR is taken as empty text. SysStringLen gives the length, so the whole string is
    // copied.
    field->SetText(WideToUtf8(value ? std::wstring(value, SysStringLen(value)) : std::wstring()));
    return S_OK;
  }

 private:
  ~ClientObject() = default;

  HWND Window() const;

  // The child id a VARIANT names: CHILDID_SELF or a child's; E_INVALIDARG for
  // anything else, RPC_E_DISCONNECTED once the window is gone.
  HRESULT Child(const VARIANT& v, long* id) const {
    if (!owner_) return RPC_E_DISCONNECTED;
    // VT_EMPTY addresses the object itself.
    if (v.vt == VT_EMPTY) {
      *id = CHILDID_SELF;
      return S_OK;
    }
    if (v.vt != VT_I4) return E_INVALIDARG;
    // Control returns null for ids outside 1..n, so unknown ids get E_INVALIDARG.
    if (v.lVal != CHILDID_SELF && !owner_->Control(v.lVal)) return E_INVALIDARG;
    *id = v.lVal;
    return S_OK;
  }
  HRESULT NoText(const VARIANT& child, BSTR* text) const {
    if (text) *text = nullptr;
    long id;
    if (HRESULT hr = Child(child, &id); hr != S_OK) return hr;
    // A valid child that has no text of this kind gets S_FALSE.
    return S_FALSE;
  }

  LONG refs_ = 1;
  AccessibleWindow* owner_;
};

// --- AccessibleWindow ---------------------------------------------------------------

AccessibleWindow::AccessibleWindow(CPaintManagerUI& pm) : pm_(pm), role_(ROLE_SYSTEM_CLIENT) {}

// Disconnects the object, so references that clients still hold no longer reach this window.
AccessibleWindow::~AccessibleWindow() { Reset(); }

HWND ClientObject::Window() const { return owner_ ? owner_->GetWindow() : nullptr; }

HWND AccessibleWindow::GetWindow() const { return pm_.GetPaintWindow(); }

void AccessibleWindow::Reset() {
  // With built_ false, the next Children() call rebuilds the list from the current control tree.
  built_ = false;
  children_.clear();
  ids_.clear();
  if (object_) {
    object_->Disconnect();
    // Proxies in other processes are told at once, not at their next call.
    CoDisconnectObject(object_, 0);
    // Drops the window's own reference. The object stays alive while clients still hold theirs.
    object_->Release();
    object_ = nullptr;
  }
}

std::string AccessibleWindow::GetName() const {
  // An explicit name wins. Otherwise the window title is used, cut to 255 characters.
  if (!name_.empty()) return name_;
  HWND hwnd = pm_.GetPaintWindow();
  if (!hwnd) return std::string();
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return WideToUtf8(text);
}

const std::vector<CControlUI*>& AccessibleWindow::Children() {
  if (built_) return children_;
  built_ = true;
  children_.clear();
  ids_.clear();
  // Tree order; labels that hold no text (pictures, spacers) are left out.
  auto walk = [this](auto& self, CControlUI* control) -> void {
    if (!control) return;
    // A control with role 0 is not listed, but its descendants are still walked.
    if (long role = control->GetAccessibleRole(); role != 0) {
      if (role != ROLE_SYSTEM_STATICTEXT || !control->GetAccessibleName().empty()) {
        children_.push_back(control);
        // Ids are 1-based list positions: the first control kept gets id 1.
        ids_[control] = static_cast<long>(children_.size());
      }
    }
    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
      // Containers are descended into whether or not they were listed themselves.
      for (int i = 0; i < container->GetCount(); ++i) self(self, container->GetItemAt(i));
    }
  };
  walk(walk, pm_.GetRoot());
  return children_;
}

long AccessibleWindow::ChildId(const CControlUI* control) {
  Children();
  auto it = ids_.find(control);
  // Controls that are not listed give 0 (CHILDID_SELF). Notify reads that as "send no event".
  return it == ids_.end() ? 0 : it->second;
}

CControlUI* AccessibleWindow::Control(long childId) {
  const std::vector<CControlUI*>& children = Children();
  // With 3 children, ids 1 to 3 map to indices 0 to 2, and ids 0 and 4 give null.
  if (childId < 1 || childId > static_cast<long>(children.size())) return nullptr;
  return children[static_cast<size_t>(childId - 1)];
}

long AccessibleWindow::State(long childId) {
  HWND hwnd = pm_.GetPaintWindow();
  HWND focus = GetFocus();
  if (childId == CHILDID_SELF) {
    long state = STATE_SYSTEM_FOCUSABLE;
    if (hwnd && !IsWindowVisible(hwnd)) state |= STATE_SYSTEM_INVISIBLE;
    // The window itself counts as focused only while no control holds the keyboard focus.
    if (hwnd && focus == hwnd && !pm_.GetKeyboardFocus().Get()) state |= STATE_SYSTEM_FOCUSED;
    return state;
  }
  CControlUI* control = Control(childId);
  if (!control) return 0;
  long state = 0;
  // Updates the layout first, so that GetLastPos reflects the current layout.
  pm_.UpdateLayout();
  RECT rc = control->GetLastPos(), client{};
  if (hwnd) GetClientRect(hwnd, &client);
  bool shown = control->IsShown() && hwnd && IsWindowVisible(hwnd);
  // Outside the window (the folded panel) or scrolled out of its parent's view.
  bool onScreen = Meets(rc, client) && (!control->GetParent() || Meets(rc, control->GetParent()->GetLastPos()));
  if (!shown) state |= STATE_SYSTEM_INVISIBLE;
  else if (!onScreen) state |= STATE_SYSTEM_OFFSCREEN;
  if (!control->IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
  // FOCUSABLE is set only when the control could take focus right now: shown, on screen and
  // enabled.
  if (control->IsFocusable() && shown && onScreen && control->IsEnabled()) state |= STATE_SYSTEM_FOCUSABLE;
  // Keyboard focus on a control counts only while the system focus is in this window or in one of
  // its child windows.
  if (control == pm_.GetKeyboardFocus().Get() && focus && (focus == hwnd || IsChild(hwnd, focus))) {
    state |= STATE_SYSTEM_FOCUSED;
  }
  if (control->GetAccessibleRole() == ROLE_SYSTEM_LINK) state |= STATE_SYSTEM_LINKED;
  if (control->GetAccessibleRole() == ROLE_SYSTEM_PROGRESSBAR) state |= STATE_SYSTEM_READONLY;
  return state;
}

bool AccessibleWindow::Location(long childId, RECT* screen) {
  HWND hwnd = pm_.GetPaintWindow();
  if (!hwnd) return false;
  RECT rc;
  if (childId == CHILDID_SELF) {
    GetClientRect(hwnd, &rc);
  } else {
    CControlUI* control = Control(childId);
    if (!control) return false;
    rc = control->GetPos();
  }
  // Converts client to screen coordinates. A RECT is two POINTs, hence the count of 2.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
  *screen = rc;
  return true;
}

long AccessibleWindow::HitTest(POINT screen) {
  HWND hwnd = pm_.GetPaintWindow();
  if (!hwnd) return -1;
  POINT pt = screen;
  ScreenToClient(hwnd, &pt);
  RECT client;
  GetClientRect(hwnd, &client);
  // A point outside the client area gives -1, which the client object turns into S_FALSE.
  if (!PtInRect(&client, pt)) return -1;
  pm_.UpdateLayout();
  // The last in tree order is the one drawn on top.
  const std::vector<CControlUI*>& children = Children();
  // Walks from n-1 down to 0. The i-- > 0 form stops without wrapping the unsigned index. The
  // child id is i + 1.
  for (size_t i = children.size(); i-- > 0;) {
    CControlUI* control = children[i];
    RECT rc = control->GetLastPos();
    // The point must also fall inside the parent's rectangle, so a part scrolled out of view is
    // not hit.
    if (control->IsShown() && PtInRect(&rc, pt) &&
        (!control->GetParent() || PtInRect(&control->GetParent()->GetLastPos(), pt))) {
      return static_cast<long>(i + 1);
    }
  }
  return CHILDID_SELF;
}

long AccessibleWindow::Focused() {
  HWND hwnd = pm_.GetPaintWindow();
  HWND focus = GetFocus();
  // -1 when the system focus is in no part of this window.
  if (!hwnd || !focus || (focus != hwnd && !IsChild(hwnd, focus))) return -1;
  long id = ChildId(pm_.GetKeyboardFocus().Get());
  // If the focused control is not listed, or none is focused, the window itself is reported.
  return id > 0 ? id : CHILDID_SELF;
}

bool AccessibleWindow::DoDefaultAction(long childId) {
  CControlUI* control = Control(childId);
  HWND hwnd = pm_.GetPaintWindow();
  // These checks run when the action is requested. OnActivateMessage repeats them at delivery,
  // because the control may change in between.
  if (!control || !hwnd || !control->IsShown() || !control->IsEnabled()) return false;
  // Later, not inside the client's call: what the control does may open a
  // modal window (the folder browser) or close this one.
  return PostMessageW(hwnd, ActivateMessage(), static_cast<WPARAM>(childId), 0) != FALSE;
}

bool AccessibleWindow::OnActivateMessage(UINT uMsg, WPARAM wParam) {
  if (uMsg != ActivateMessage()) return false;
  // The child id is resolved again at delivery, against the list as it is then.
  CControlUI* control = Control(static_cast<long>(wParam));
  if (control && control->IsShown() && control->IsEnabled()) control->Activate();
  // Returns true for this message even when nothing was activated, because the message was meant
  // for this handler.
  return true;
}

bool AccessibleWindow::TakeFocus(long childId) {
  CControlUI* control = Control(childId);
  HWND hwnd = pm_.GetPaintWindow();
  if (!control || !hwnd) return false;
  RECT client;
  GetClientRect(hwnd, &client);
  // Only a control that appears in focus::Chain for the root and the current client rectangle is
  // given the focus. Any other returns false, which the client object answers with S_FALSE.
  std::vector<CControlUI*> chain = focus::Chain(pm_.GetRoot(), client);
  if (std::find(chain.begin(), chain.end(), control) == chain.end()) return false;
  pm_.GetKeyboardFocus().Set(control, KeyboardFocus::Cause::Keyboard);
  return true;
}

bool AccessibleWindow::OnGetObject(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The object id arrives as a DWORD (sign-extended on 64-bit systems).
  if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT || !pm_.GetRoot()) return false;
  // Created lazily. The window keeps the initial reference until Reset.
  if (!object_) object_ = new ClientObject(this);
  // LresultFromObject takes its own reference for the client, in addition to the window's.
  LRESULT answer = LresultFromObject(IID_IAccessible, wParam, object_);
  if (answer < 0) return false;  // an HRESULT: the system's object stands in
  *result = answer;
  return true;
}

void AccessibleWindow::Notify(DWORD event, const CControlUI* control) {
  HWND hwnd = pm_.GetPaintWindow();
  if (!hwnd) return;
  long id = CHILDID_SELF;
  if (control) {
    id = ChildId(control);
    // A control that is not in the list gets no event.
    if (id == 0) return;
  }
  // The event names the window, the client object and the child id, so clients can call back with
  // that same id.
  NotifyWinEvent(event, hwnd, OBJID_CLIENT, id);
}

}  // namespace toolkit
