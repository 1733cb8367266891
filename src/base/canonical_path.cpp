#include "base/canonical_path.h"

#include <windows.h>

#include "base/path_form.h"
#include "base/path_helpers.h"

namespace kiv {
namespace {

// One of the Win32 path calls that answer with the length they need when
// the buffer is short; empty when the call fails.
template <typename PathCall>
std::wstring GrowingPathCall(const std::wstring& path, PathCall call) {
  std::wstring result(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(path.c_str(), &result[0], static_cast<DWORD>(result.size()));
    if (length == 0) return std::wstring();
    if (length < result.size()) {
      result.resize(length);
      return result;
    }
    result.resize(length);
  }
}

}  // namespace

std::wstring FullNormalPath(const std::wstring& path) {
  if (!IsFullyQualifiedFilePath(path)) return std::wstring();
  std::wstring full = GrowingPathCall(StripLongPathPrefix(path), [](const wchar_t* in, wchar_t* out, DWORD size) {
    return ::GetFullPathNameW(in, size, out, nullptr);
  });
  // A full path that is no longer fully qualified came from a form the rules
  // above do not foresee; it is not started.
  if (!IsFullyQualifiedPath(full)) return std::wstring();
  return full;
}

std::wstring CanonicalFilePath(const std::wstring& path) {
  // Long names are never shorter than short ones, so a full path of MAX_PATH
  // or more has no canonical form; GetLongPathNameW is not even asked (some
  // systems fail on very long input).
  std::wstring full = FullNormalPath(path);
  if (full.empty() || full.size() >= MAX_PATH) return std::wstring();
  if (!IsExistingFile(full)) return std::wstring();
  // A short name the system made always holds '~'; without one, every
  // component is its own long name, and the look at each folder that
  // GetLongPathNameW makes (a directory search per component) is spared.
  if (full.find(L'~') == std::wstring::npos) return full;
  std::wstring canonical = GrowingPathCall(full, [](const wchar_t* in, wchar_t* out, DWORD size) {
    return ::GetLongPathNameW(in, out, size);
  });
  if (canonical.empty() || canonical.size() >= MAX_PATH || !IsExistingFile(canonical)) return std::wstring();
  return canonical;
}

}  // namespace kiv
