// Owners of Windows handles: each closes its handle when it goes out of scope,
// on every path. Non-copyable, movable. The raw handle is reached only through
// unsafe_get(), named so that a reader sees where ownership is not tracked.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

template <typename Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() = default;
  explicit ScopedHandle(Handle h) : handle_(h) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(std::exchange(other.handle_, Traits::Invalid())) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, Traits::Invalid()));
    return *this;
  }

  bool valid() const { return handle_ != Traits::Invalid(); }
  explicit operator bool() const { return valid(); }

  // The handle, still owned by this object.
  Handle unsafe_get() const { return handle_; }
  // Closes the current handle and returns where an API may store a new one.
  Handle* receive() {
    reset();
    return &handle_;
  }
  // Gives the handle up without closing it: the caller owns it now.
  Handle release() { return std::exchange(handle_, Traits::Invalid()); }
  void reset(Handle h = Traits::Invalid()) {
    if (valid()) Traits::Close(handle_);
    handle_ = h;
  }

 private:
  Handle handle_ = Traits::Invalid();
};

// Process, thread and token handles: NULL when missing.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { CloseHandle(h); }
};

// Files and tool-help snapshots: INVALID_HANDLE_VALUE when missing.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};

// FindFirstFile enumerations.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { FindClose(h); }
};

// Registry keys.
struct RegKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { RegCloseKey(h); }
};

// Memory the shell or COM allocated for the caller (item ID lists and the like).
template <typename T>
struct CoTaskMemTraits {
  using Handle = T*;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { CoTaskMemFree(h); }
};

// Memory the system allocated with LocalAlloc for the caller (security
// descriptors from SDDL texts or GetSecurityInfo, and the like).
struct LocalMemTraits {
  using Handle = HLOCAL;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { LocalFree(h); }
};

using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;
using ScopedFileHandle = ScopedHandle<FileHandleTraits>;
using ScopedFindHandle = ScopedHandle<FindHandleTraits>;
using ScopedRegKey = ScopedHandle<RegKeyTraits>;
using ScopedLocalMem = ScopedHandle<LocalMemTraits>;
template <typename T>
using ScopedCoTaskMem = ScopedHandle<CoTaskMemTraits<T>>;

// COM for the calling thread for the life of this object; uninitialised only
// when the initialisation succeeded, so calls stay balanced.
class ScopedComInit {
 public:
  ScopedComInit() : hr_(CoInitialize(nullptr)) {}
  ~ScopedComInit() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ScopedComInit(const ScopedComInit&) = delete;
  ScopedComInit& operator=(const ScopedComInit&) = delete;
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};
