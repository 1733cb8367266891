#pragma once
// Owners of Win32 resources: each wraps one raw value on the line that
// obtained it, closes it in its destructor, is move-only, and shows failure
// as an empty owner (operator bool false).

#include <windows.h>

#include <utility>

namespace kiv {

template <typename Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() noexcept = default;
  explicit UniqueResource(Value value) noexcept : value_(value) {}
  ~UniqueResource() { reset(); }

  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return !Traits::IsEmpty(value_); }

  Value release() noexcept { return std::exchange(value_, Traits::Empty()); }
  // Keeps the thread's last-error code, so an owner may be reset between a
  // failing call and the caller's GetLastError.
  void reset(Value value = Traits::Empty()) noexcept {
    Value old = std::exchange(value_, value);
    if (Traits::IsEmpty(old)) return;
    const DWORD lastError = ::GetLastError();
    Traits::Close(old);
    ::SetLastError(lastError);
  }

 private:
  Value value_ = Traits::Empty();
};

// Kernel handles whose failure value is null (mutexes, events, mappings,
// processes, threads).
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value Empty() noexcept { return nullptr; }
  static bool IsEmpty(Value v) noexcept { return v == nullptr; }
  static void Close(Value v) noexcept { ::CloseHandle(v); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

// File handles, whose failure value is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using Value = HANDLE;
  static Value Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsEmpty(Value v) noexcept { return v == INVALID_HANDLE_VALUE || v == nullptr; }
  static void Close(Value v) noexcept { ::CloseHandle(v); }
};
using UniqueFileHandle = UniqueResource<FileHandleTraits>;

struct RegKeyTraits {
  using Value = HKEY;
  static Value Empty() noexcept { return nullptr; }
  static bool IsEmpty(Value v) noexcept { return v == nullptr; }
  static void Close(Value v) noexcept { ::RegCloseKey(v); }
};
using UniqueRegKey = UniqueResource<RegKeyTraits>;

struct MappedViewTraits {
  using Value = void*;
  static Value Empty() noexcept { return nullptr; }
  static bool IsEmpty(Value v) noexcept { return v == nullptr; }
  static void Close(Value v) noexcept { ::UnmapViewOfFile(v); }
};
using UniqueMappedView = UniqueResource<MappedViewTraits>;

struct ModuleTraits {
  using Value = HMODULE;
  static Value Empty() noexcept { return nullptr; }
  static bool IsEmpty(Value v) noexcept { return v == nullptr; }
  static void Close(Value v) noexcept { ::FreeLibrary(v); }
};
using UniqueModule = UniqueResource<ModuleTraits>;

}  // namespace kiv
