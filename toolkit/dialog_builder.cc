/*
 * Parses a form's XML, checks that its root is <Window>, and builds the control tree under it.
 * Window attributes and any Font or Default elements are passed to the paint manager. Each other
 * element becomes a control, from the table or from the callback. Include splices another package
 * form's children in at that point. One Context carries the builder, the callback, the manager and
 * the current form's name through the recursion. The first failure ends the build and is kept in
 * m_error, while ignored attributes only add lines to m_warnings. Exactly one top-level control
 * must result.
 */
#include "toolkit/dialog_builder.h"

#include <pugixml.hpp>

#include <memory>

#include "system/text_conversion.h"
#include "toolkit/attributes.h"
#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/label.h"
#include "toolkit/paint_manager.h"
#include "toolkit/progress.h"
#include "toolkit/resources.h"
#include "toolkit/rich_edit.h"
#include "toolkit/scroll_bar.h"

namespace toolkit {
namespace {

// The control kinds a form can name.
struct ControlKind {
  const char* element;
  CControlUI* (*create)();
};
// BuildControl matches these against the element name without regard to case, and the callback is
// only asked for names that are not listed here. Each create returns a new control that the caller
// owns.
const ControlKind kControlKinds[] = {
    {"Control", []() -> CControlUI* { return new CControlUI; }},
    {"Container", []() -> CControlUI* { return new CContainerUI; }},
    {"VerticalLayout", []() -> CControlUI* { return new CVerticalLayoutUI; }},
    {"HorizontalLayout", []() -> CControlUI* { return new CHorizontalLayoutUI; }},
    {"TabLayout", []() -> CControlUI* { return new CTabLayoutUI; }},
    {"Button", []() -> CControlUI* { return new CButtonUI; }},
    {"Label", []() -> CControlUI* { return new CLabelUI; }},
    {"Text", []() -> CControlUI* { return new CTextUI; }},
    {"RichEdit", []() -> CControlUI* { return new CRichEditUI; }},
    {"Progress", []() -> CControlUI* { return new CProgressUI; }},
};

// This counts only Include nesting, not control nesting. The window's own children are read at
// depth 0 and each Include reads its children one level deeper, so an Include found at depth 8
// fails.
constexpr int kMaxIncludeDepth = 8;

// Uses _stricmp, so both <button> and <Button> match the table's Button.
bool SameName(const char* a, const char* b) { return _stricmp(a, b) == 0; }

// On failure this writes pugixml's description and the byte offset of the fault into *error.
// encoding_auto lets the parser detect the form's encoding from its bytes.
bool Parse(pugi::xml_document& doc, const std::string& xml, std::string* error) {
  pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
  if (!result) {
    *error = std::string(result.description()) + " at byte " + std::to_string(result.offset);
    return false;
  }
  return true;
}

}  // namespace

// Holds the state of one Build. builder is where m_error and m_warnings are filled; pm receives
// fonts, defaults and window settings. file is swapped by ReadInclude while an included form is
// read.
struct CDialogBuilder::Context {
  CDialogBuilder* builder;
  IDialogBuilderCallback* callback;
  CPaintManagerUI* pm;
  std::string file;  // the form being read, for messages

  void Warn(const std::string& what) { builder->m_warnings.push_back(file + ": " + what); }
  // Only the first failure is kept, because a failure deep in the tree returns false through every
  // caller. It always returns false, so callers can return it directly.
  bool Fail(const std::string& what) {
    if (builder->m_error.empty()) builder->m_error = file + ": " + what;
    return false;
  }

  // Names are lowercased before SetAttribute, but warnings quote them as written, prefixed by
  // origin, for example <Button> or Default. Neither an unknown name nor a bad value stops the
  // build.
  void ApplyAttributes(CControlUI* control, const std::vector<std::pair<std::string, std::string>>& attrs,
                       const std::string& origin) {
    for (const auto& [name, value] : attrs) {
      AttributeResult r = control->SetAttribute(AsciiLower(name), value);
      if (r == AttributeResult::Unknown) Warn(origin + " " + control->GetClass() + ": unknown attribute " + name);
      if (r == AttributeResult::BadValue) Warn(origin + " " + control->GetClass() + ": bad " + name + "=\"" + value + "\"");
    }
  }

  // Looks up the list registered for the control's class, parses it again and applies it like
  // element attributes. A stored list that cannot be parsed only warns.
  void ApplyDefaults(CControlUI* control) {
    std::string list = pm->GetDefaultAttributeList(control->GetClass());
    if (list.empty()) return;
    std::vector<std::pair<std::string, std::string>> attrs;
    if (!ParseAttributeList(list, &attrs)) {
      Warn(std::string("Default of ") + control->GetClass() + " is no attribute list");
      return;
    }
    ApplyAttributes(control, attrs, "Default");
  }

  // A bad value, or a missing id or name, fails the whole build, while an unknown attribute only
  // warns. id starts at -1 so that a missing id is caught; size defaults to 12 and must be
  // positive.
  bool ReadFont(const pugi::xml_node& node) {
    int id = -1, size = 12;
    bool bold = false, shared = false, isDefault = false;
    std::string face = node.attribute("name").as_string();
    for (const pugi::xml_attribute& a : node.attributes()) {
      std::string name = AsciiLower(a.name()), value = a.value();
      bool ok = true;
      if (name == "id") ok = ParseInt(value, &id);
      else if (name == "name") ok = !value.empty();
      else if (name == "size") ok = ParseInt(value, &size) && size > 0;
      else if (name == "bold") ok = ParseBool(value, &bold);
      else if (name == "shared") ok = ParseBool(value, &shared);
      else if (name == "default") ok = ParseBool(value, &isDefault);
      else Warn("Font: unknown attribute " + name);
      if (!ok) return Fail("Font: bad " + name + "=\"" + value + "\"");
    }
    if (id < 0 || face.empty()) return Fail("Font needs an id and a name");
    pm->AddFont(id, face, size, bold, shared, isDefault);
    return true;
  }

  // The value is parsed here only to check it. The manager stores the raw string, which
  // ApplyDefaults parses again for each control of the named class.
  bool ReadDefault(const pugi::xml_node& node) {
    std::string name = node.attribute("name").as_string();
    std::string value = node.attribute("value").as_string();
    bool shared = false;
    if (node.attribute("shared") && !ParseBool(node.attribute("shared").as_string(), &shared)) {
      return Fail("Default: bad shared value");
    }
    std::vector<std::pair<std::string, std::string>> attrs;
    if (name.empty() || !ParseAttributeList(value, &attrs)) return Fail("Default needs a name and an attribute list");
    pm->AddDefaultAttributeList(name, value, shared);
    return true;
  }

  // Unlike ReadFont and ReadDefault, nothing here fails the build: unknown names and bad values
  // only warn, and the result is always true. A negative size is rejected, while mininfo and
  // maxinfo accept any parsed size.
  bool ReadWindow(const pugi::xml_node& node) {
    for (const pugi::xml_attribute& a : node.attributes()) {
      std::string name = AsciiLower(a.name()), value = a.value();
      RECT rc;
      SIZE sz;
      bool ok = true;
      if (name == "size") {
        ok = ParseSize(value, &sz) && sz.cx >= 0 && sz.cy >= 0;
        if (ok) pm->SetInitSize(sz.cx, sz.cy);
      } else if (name == "caption") {
        ok = ParseRect(value, &rc);
        if (ok) pm->SetCaptionRect(rc);
      } else if (name == "mininfo") {
        ok = ParseSize(value, &sz);
        if (ok) pm->SetMinInfo(sz.cx, sz.cy);
      } else if (name == "maxinfo") {
        ok = ParseSize(value, &sz);
        if (ok) pm->SetMaxInfo(sz.cx, sz.cy);
      } else if (name == "sizebox" || name == "richeditcorner") {
        // The windows cannot be resized and their edit fields are square
        // Win32 edit windows over the form's picture: both are checked only.
        ok = ParseRect(value, &rc);
      } else {
        Warn("Window: unknown attribute " + name);
      }
      if (!ok) Warn("Window: bad " + name + "=\"" + value + "\"");
    }
    return true;
  }

  // Builds one control element with its subtree; nullptr after Fail.
  CControlUI* BuildControl(const pugi::xml_node& node, int depth) {
    CControlUI* raw = nullptr;
    for (const ControlKind& kind : kControlKinds) {
      if (SameName(node.name(), kind.element)) raw = kind.create();
    }
    // Only names missing from the table reach the callback. Without a callback, an unknown element
    // fails the build.
    if (!raw && callback) raw = callback->CreateControl(node.name());
    if (!raw) {
      Fail(std::string("unknown element <") + node.name() + ">");
      return nullptr;
    }
    // From here the unique_ptr owns the control, so a failing return below frees it together with
    // the subtree built so far.
    std::unique_ptr<CControlUI> control(raw);
    // Class defaults are set first and the element's own attributes after them, so where both name
    // the same attribute the element's value is applied last.
    ApplyDefaults(control.get());
    std::vector<std::pair<std::string, std::string>> attrs;
    for (const pugi::xml_attribute& a : node.attributes()) attrs.emplace_back(a.name(), a.value());
    ApplyAttributes(control.get(), attrs, std::string("<") + node.name() + ">");
    // container is null for a plain control. Its element children then reach Place with neither a
    // parent nor a root, which deletes the child and fails the build.
    auto* container = dynamic_cast<CContainerUI*>(control.get());
    // The scroll bar is looked up only after the element's attributes are applied, and it gets the
    // defaults of its own class.
    if (container && container->GetVerticalScrollBar()) ApplyDefaults(container->GetVerticalScrollBar());
    // Nested controls keep the same depth; only Include raises it.
    if (!ReadChildren(node, container, depth, nullptr)) return nullptr;
    return control.release();
  }

  // Reads the children of node into parent (or, at the top, into *root).
  bool ReadChildren(const pugi::xml_node& node, CContainerUI* parent, int depth, CControlUI** root) {
    // Text, comments and other non-element nodes are skipped. Font and Default may appear at any
    // level and are applied in document order, so a Default affects only controls built after it.
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      const char* name = child.name();
      if (SameName(name, "Font")) {
        if (!ReadFont(child)) return false;
      } else if (SameName(name, "Default")) {
        if (!ReadDefault(child)) return false;
      } else if (SameName(name, "Include")) {
        if (!ReadInclude(child, parent, depth, root)) return false;
      } else {
        CControlUI* control = BuildControl(child, depth);
        if (!control) return false;
        if (!Place(control, parent, root)) return false;
      }
    }
    return true;
  }

  // With a parent, the control is added to it. At the top level, the first control becomes *root,
  // and any later one is deleted and fails the build.
  bool Place(CControlUI* control, CContainerUI* parent, CControlUI** root) {
    if (parent) {
      parent->Add(control);
      return true;
    }
    if (root && !*root) {
      *root = control;
      return true;
    }
    delete control;
    return Fail("the Window holds more than one root control");
  }

  // source is looked up in the package even when the outer form came from CreateFromText. The
  // included root element is not built itself; its children go into the same parent, or into *root
  // at the top, so an included control can become the window's root.
  bool ReadInclude(const pugi::xml_node& node, CContainerUI* parent, int depth, CControlUI** root) {
    std::string source = node.attribute("source").as_string();
    if (source.empty()) return Fail("Include without a source");
    if (depth >= kMaxIncludeDepth) return Fail("Include nested too deep at " + source);
    const std::string* bytes = resources::PackageFile(source);
    if (!bytes) return Fail("Include source " + source + " is not in the skin package");
    pugi::xml_document doc;
    std::string error;
    if (!Parse(doc, *bytes, &error)) return Fail("Include " + source + ": " + error);
    // file is swapped so that messages name the included form. It is restored after both success
    // and failure, so later messages name the outer form again.
    std::string outer = file;
    file = source;
    bool ok = ReadChildren(doc.document_element(), parent, depth + 1, root);
    file = outer;
    return ok;
  }
};

// Both entry points clear the previous error and warnings, so GetError and GetWarnings describe
// only the latest build.
CControlUI* CDialogBuilder::Create(const std::string& file, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager) {
  m_error.clear();
  m_warnings.clear();
  const std::string* bytes = resources::PackageFile(file);
  if (!bytes) {
    m_error = resources::Package() ? file + ": not in the skin package" : file + ": no skin package is loaded";
    return nullptr;
  }
  return Build(*bytes, file, pCallback, pManager);
}

CControlUI* CDialogBuilder::CreateFromText(const std::string& xml, IDialogBuilderCallback* pCallback,
                                           CPaintManagerUI* pManager) {
  m_error.clear();
  m_warnings.clear();
  return Build(xml, "(form text)", pCallback, pManager);
}

CControlUI* CDialogBuilder::Build(const std::string& xml, const std::string& file, IDialogBuilderCallback* pCallback,
                                  CPaintManagerUI* pManager) {
  // This is checked before parsing, because every Font, Default and Window setting needs the
  // manager.
  if (!pManager) {
    m_error = file + ": no paint manager";
    return nullptr;
  }
  pugi::xml_document doc;
  std::string error;
  if (!Parse(doc, xml, &error)) {
    m_error = file + ": " + error;
    return nullptr;
  }
  pugi::xml_node window = doc.document_element();
  if (!SameName(window.name(), "Window")) {
    m_error = file + ": the root element is <" + std::string(window.name()) + ">, not <Window>";
    return nullptr;
  }
  Context context{this, pCallback, pManager, file};
  // The result is ignored because ReadWindow returns true in every case.
  context.ReadWindow(window);
  CControlUI* root = nullptr;
  if (!context.ReadChildren(window, nullptr, 0, &root)) {
    // root may already hold a finished top-level control when a later sibling fails, and deleting
    // it frees that tree. A control whose own subtree failed was already freed in BuildControl.
    delete root;
    return nullptr;
  }
  // This case covers a well-formed Window whose elements (Font, Default, or Includes without
  // controls) add no control.
  if (!root) {
    m_error = file + ": the Window holds no control";
    return nullptr;
  }
  return root;
}

}  // namespace toolkit
