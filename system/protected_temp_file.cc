#include "system/protected_temp_file.h"

#include <sddl.h>

#include "system/secure_random.h"

namespace {

// Names that collide with an existing folder are drawn again a few times; a
// collision of twelve random letters means something is wrong.
constexpr int kAttempts = 4;

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

ProtectedTempFile::~ProtectedTempFile() { Delete(); }

DWORD ProtectedTempFile::Create(const std::wstring& parent, const std::wstring& extension) {
  Delete();
  ScopedLocalMem descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderAccess, SDDL_REVISION_1, descriptor.receive(),
                                                            nullptr)) {
    return GetLastError();
  }
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor.unsafe_get(), FALSE};
  std::wstring base = parent;
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';

  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kAttempts && error == ERROR_ALREADY_EXISTS; ++attempt) {
    std::string folderName, fileName;
    if (DWORD drawn = SecureRandomString(kNameLength, folderName)) return drawn;
    if (DWORD drawn = SecureRandomString(kNameLength, fileName)) return drawn;
    // CreateDirectoryW fails on anything that already stands there, a link
    // planted by someone else included: the folder is always our own.
    std::wstring folder = base + Widen(folderName);
    if (!CreateDirectoryW(folder.c_str(), &security)) {
      error = GetLastError();
      continue;
    }
    std::wstring path = folder + L"\\" + Widen(fileName) + extension;
    // Shared for reading only; deleted by the system should this process end
    // without its destructor.
    file_.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file_) {
      error = GetLastError();
      RemoveDirectoryW(folder.c_str());
      return error;
    }
    folder_ = std::move(folder);
    path_ = std::move(path);
    return 0;
  }
  return error;
}

uint64_t ProtectedTempFile::Size() const {
  LARGE_INTEGER size;
  if (!file_ || !GetFileSizeEx(file_.unsafe_get(), &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

DWORD ProtectedTempFile::Empty() {
  if (!file_) return ERROR_INVALID_HANDLE;
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(file_.unsafe_get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.unsafe_get())) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

void ProtectedTempFile::Delete() {
  file_.reset();  // closing deletes the file (FILE_FLAG_DELETE_ON_CLOSE)
  if (!path_.empty()) DeleteFileW(path_.c_str());
  if (!folder_.empty()) RemoveDirectoryW(folder_.c_str());
  path_.clear();
  folder_.clear();
}
