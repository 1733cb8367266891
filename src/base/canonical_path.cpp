#include "base/canonical_path.h"

#include <windows.h>

#include "base/path_form.h"
#include "base/path_helpers.h"

namespace kiv {
namespace {

// GetLongPathNameW into a buffer that grows to the length it asks for; empty
// when the call fails.
std::wstring LongPathName(const std::wstring& path) {
  std::wstring result(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetLongPathNameW(path.c_str(), &result[0], static_cast<DWORD>(result.size()));
    if (length == 0) return std::wstring();
    if (length < result.size()) {
      result.resize(length);
      return result;
    }
    result.resize(length);
  }
}

// The text is too long for the system's calls in its long-path form.
bool BeyondSystemLimit(const std::wstring& fullPath) { return LongPathForm(fullPath).size() > kLongestSystemPath; }

void NoteTooLong(size_t* tooLongLength, size_t length) {
  if (tooLongLength != nullptr) *tooLongLength = length;
}

}  // namespace

std::wstring FullNormalPath(const std::wstring& path, size_t* tooLongLength) {
  NoteTooLong(tooLongLength, 0);
  if (!IsFullyQualifiedFilePath(path)) return std::wstring();
  if (path.size() > kLongestSystemPath) {
    NoteTooLong(tooLongLength, path.size());
    return std::wstring();
  }
  std::wstring full = FullPathName(StripLongPathPrefix(path));
  if (BeyondSystemLimit(full)) {
    NoteTooLong(tooLongLength, full.size());
    return std::wstring();
  }
  // A full path that is no longer fully qualified came from a form the rules
  // above do not foresee; it is not started.
  if (!IsFullyQualifiedPath(full)) return std::wstring();
  return full;
}

std::wstring CanonicalFilePath(const std::wstring& path, size_t* tooLongLength) {
  std::wstring full = FullNormalPath(path, tooLongLength);
  if (full.empty() || !IsExistingFile(full)) return std::wstring();
  // A short name the system made always holds '~'; without one, every
  // component is its own long name, and the look at each folder that
  // GetLongPathNameW makes (a directory search per component) is spared.
  if (full.find(L'~') == std::wstring::npos) return full;
  // A long path is asked as it is first: some systems answer only that
  // spelling with the long names (one answers the prefixed form with its
  // input unchanged); the others need the prefix.
  std::wstring canonical = LongPathName(full);
  if (canonical.empty() && full.size() >= MAX_PATH) canonical = StripLongPathPrefix(LongPathName(LongPathForm(full)));
  if (canonical.empty()) return std::wstring();
  if (BeyondSystemLimit(canonical)) {
    NoteTooLong(tooLongLength, canonical.size());
    return std::wstring();
  }
  if (!IsExistingFile(canonical)) return std::wstring();
  return canonical;
}

}  // namespace kiv
