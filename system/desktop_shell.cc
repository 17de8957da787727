#include "system/desktop_shell.h"

#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <utility>

#include "system/text_conversion.h"
#include "system/scoped_handle.h"

using Microsoft::WRL::ComPtr;

namespace {

// One VARIANT, cleared (its text freed) when it goes.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&value_); }
  // A text; holds VT_EMPTY when the text cannot be allocated.
  explicit ScopedVariant(const std::wstring& text) : ScopedVariant() {
    if (BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
      value_.vt = VT_BSTR;
      value_.bstrVal = copy;
    }
  }
  explicit ScopedVariant(int number) : ScopedVariant() {
    value_.vt = VT_I4;
    value_.lVal = number;
  }
  ~ScopedVariant() { VariantClear(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  bool holdsText() const { return value_.vt == VT_BSTR; }
  // The variant, still owned by this object (passed by value to COM, which
  // copies nothing it keeps).
  const VARIANT& unsafe_get() const { return value_; }

 private:
  VARIANT value_;
};

// The shell's scripting object of the desktop, in the shell's process.
class ShellDispatchDesktop final : public DesktopShell {
 public:
  ShellDispatchDesktop(ComPtr<IShellDispatch2> shell, DWORD processId)
      : shell_(std::move(shell)), processId_(processId) {}

  HRESULT Open(const std::wstring& file, const std::wstring& arguments, const std::wstring& folder,
               int show) override {
    ScopedVariant fileText(file);
    ScopedVariant argumentsText(arguments);
    ScopedVariant folderText(folder);
    ScopedVariant verb(std::wstring(L"open"));
    ScopedVariant showMode(show);
    if (!fileText.holdsText() || !argumentsText.holdsText() || !folderText.holdsText() || !verb.holdsText()) {
      return E_OUTOFMEMORY;
    }
    // The program the shell starts would otherwise open behind the
    // installer's window: this process holds the foreground and lends it.
    if (processId_) AllowSetForegroundWindow(processId_);
    // S_FALSE: the shell could not start it.
    return shell_->ShellExecute(fileText.unsafe_get().bstrVal, argumentsText.unsafe_get(), folderText.unsafe_get(),
                                verb.unsafe_get(), showMode.unsafe_get());
  }

 private:
  ComPtr<IShellDispatch2> shell_;
  DWORD processId_;
};

// The test hook's answer, when one is set.
struct Override {
  bool active = false;
  std::shared_ptr<DesktopShell> shell;
};

Override& TestOverride() {
  static Override value;
  return value;
}

}  // namespace

std::shared_ptr<DesktopShell> FindDesktopShell() {
  if (TestOverride().active) return TestOverride().shell;

  // The desktop registers itself among the shell's windows; its browser
  // object leads to the desktop's folder view, whose scripting object
  // belongs to the shell's process.
  ComPtr<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_PPV_ARGS(&windows)))) {
    return nullptr;
  }
  // No location and no root: the desktop is found by its class alone. An
  // empty VARIANT owns nothing.
  VARIANT none;
  VariantInit(&none);
  long desktopWindow = 0;
  ComPtr<IDispatch> desktop;
  // S_FALSE: no desktop is registered.
  if (windows->FindWindowSW(&none, &none, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH, &desktop) != S_OK ||
      !desktop) {
    return nullptr;
  }
  ComPtr<IServiceProvider> services;
  ComPtr<IShellBrowser> browser;
  ComPtr<IShellView> view;
  ComPtr<IDispatch> background;
  ComPtr<IShellFolderViewDual> folderView;
  ComPtr<IDispatch> application;
  ComPtr<IShellDispatch2> shell;
  if (FAILED(desktop.As(&services)) ||
      FAILED(services->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(&browser))) ||
      FAILED(browser->QueryActiveShellView(&view)) || !view ||
      FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(&background))) || !background ||
      FAILED(background.As(&folderView)) || FAILED(folderView->get_Application(&application)) || !application ||
      FAILED(application.As(&shell))) {
    return nullptr;
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<LONG_PTR>(desktopWindow)), &processId);
  return std::make_shared<ShellDispatchDesktop>(std::move(shell), processId);
}

std::optional<HRESULT> OpenThroughDesktopShell(const std::string& file, const std::string& arguments,
                                               const std::string& folder, int show) {
  // Declared first, so that the shell's objects are released before COM
  // is uninitialised.
  ScopedComInit com;
  std::shared_ptr<DesktopShell> shell = FindDesktopShell();
  if (!shell) return std::nullopt;
  return shell->Open(AnsiToWide(file), AnsiToWide(arguments), AnsiToWide(folder), show);
}

ScopedDesktopShellForTesting::ScopedDesktopShellForTesting(std::shared_ptr<DesktopShell> shell)
    : previousActive_(TestOverride().active), previous_(std::move(TestOverride().shell)) {
  TestOverride().active = true;
  TestOverride().shell = std::move(shell);
}

ScopedDesktopShellForTesting::~ScopedDesktopShellForTesting() {
  TestOverride().active = previousActive_;
  TestOverride().shell = std::move(previous_);
}
