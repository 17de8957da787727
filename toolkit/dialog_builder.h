// CDialogBuilder: reads a form (XML, UTF-8) of the skin package and builds
// its control tree for a window. The Window element's attributes, Font and
// Default elements go to the window's paint manager; Include elements insert
// the children of another form's root element; every other element is a
// control kind of the table in dialog_builder.cc, or one the callback makes.
#pragma once

#include <string>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/notify.h"

namespace toolkit {

class CPaintManagerUI;

class CDialogBuilder {
 public:
  // Builds the form stored in the package under file. nullptr when it cannot
  // be built (GetError says why); otherwise the root control, which the
  // caller passes on to CPaintManagerUI::AttachDialog.
  CControlUI* Create(const std::string& file, IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager);
  // The same from the form's text; Include sources still come from the package.
  CControlUI* CreateFromText(const std::string& xml, IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager);

  // Why the last build failed.
  const std::string& GetError() const { return m_error; }
  // Attributes the last build ignored (unknown names, malformed values), one
  // line each; a form in order gives none.
  const std::vector<std::string>& GetWarnings() const { return m_warnings; }

 private:
  struct Context;
  CControlUI* Build(const std::string& xml, const std::string& file, IDialogBuilderCallback* pCallback,
                    CPaintManagerUI* pManager);

  std::string m_error;
  std::vector<std::string> m_warnings;
};

}  // namespace toolkit
