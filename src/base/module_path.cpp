#include "base/module_path.h"

namespace kiv {
namespace {

// Windows paths are limited to 32,767 characters; a module name can be no
// longer.
constexpr DWORD kLongestPath = 32768;

}  // namespace

std::wstring GetModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A name that fills the buffer was cut short (with or without its NUL,
    // depending on the Windows version).
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= kLongestPath) return std::wstring();
    path.resize(path.size() * 2);
  }
}

HMODULE GetModuleContaining(const void* address) {
  MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(address, &region, sizeof region) == 0) return nullptr;
  if (region.Type != MEM_IMAGE) return nullptr;
  return static_cast<HMODULE>(region.AllocationBase);
}

}  // namespace kiv
