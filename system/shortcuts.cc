#include "system/shortcuts.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "system/scoped_handle.h"
#include "system/text_conversion.h"

using Microsoft::WRL::ComPtr;

namespace {

// "描述" ("description") in the GBK code page, handed to the narrow interface
// as these bytes whatever the system's code page.
constexpr char kDescription[] = "\xC3\xE8\xCA\xF6";

// The longest path a link holds, without its terminator.
constexpr size_t kMaxPathLength = MAX_PATH - 1;

// The target's folder: everything before its last backslash, or the whole
// target when it has none.
std::string FolderOf(const std::string& target) {
  const size_t slash = target.rfind('\\');
  return slash == std::string::npos ? target : target.substr(0, slash);
}

// The file system path of a special folder; empty when it cannot be resolved.
std::string SpecialFolderPath(int csidl) {
  ScopedCoTaskMem<ITEMIDLIST_ABSOLUTE> items;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, items.receive())) || !items) return std::string();
  char path[MAX_PATH] = {};
  if (!SHGetPathFromIDListA(items.unsafe_get(), path)) return std::string();
  return path;
}

void CreateShortcutIn(int csidl, const std::string& target, const std::string& name, int iconIndex) {
  const std::string folder = SpecialFolderPath(csidl);
  if (folder.empty()) return;
  const std::string linkPath = folder + "\\" + name + ".lnk";
  CreateShellLink(target, linkPath, iconIndex);
  SHChangeNotify(SHCNE_CREATE | SHCNE_INTERRUPT, SHCNF_PATHA | SHCNF_FLUSH, linkPath.c_str(), nullptr);
}

}  // namespace

int CreateShellLink(const std::string& target, const std::string& linkPath, int iconIndex) {
  if (target.empty()) return ERROR_INVALID_PARAMETER;
  if (target.size() > kMaxPathLength || linkPath.size() > kMaxPathLength) return ERROR_FILENAME_EXCED_RANGE;

  // Declared before the interfaces so that they are released before COM is.
  ScopedComInit com;
  ComPtr<IShellLinkA> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
  if (FAILED(hr)) return hr;

  link->SetPath(target.c_str());
  link->SetDescription(kDescription);
  link->SetWorkingDirectory(FolderOf(target).c_str());
  link->SetIconLocation(target.c_str(), iconIndex);

  ComPtr<IPersistFile> file;
  hr = link.As(&file);
  if (FAILED(hr)) return hr;

  // A path of at most MAX_PATH - 1 bytes never needs more UTF-16 units; one
  // that the code page cannot convert is refused.
  const std::wstring widePath = AnsiToWide(linkPath);
  if (widePath.empty() && !linkPath.empty()) return ERROR_INVALID_PARAMETER;
  file->Save(widePath.c_str(), TRUE);
  return 0;
}

void CreateDesktopShortcut(const std::string& target, const std::string& name, int iconIndex) {
  CreateShortcutIn(CSIDL_COMMON_DESKTOPDIRECTORY, target, name, iconIndex);
}

void CreateStartMenuShortcut(const std::string& target, const std::string& name, int iconIndex) {
  CreateShortcutIn(CSIDL_COMMON_STARTMENU, target, name, iconIndex);
}
