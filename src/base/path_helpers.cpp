/*
 * Finds the module's own folder, splits paths at their last separator and prepares paths for Win32
 * calls. PathForFileCalls is the gate for long names: it makes the path full, then prefixes it,
 * and IsExistingFile asks the system only with its result. WorkingFolderForProgram goes through a
 * chain of fallbacks until a folder is short enough. Failures come back as empty strings, so
 * callers test for empty before use.
 */
#include "base/path_helpers.h"

#include <windows.h>

#include "base/module_path.h"
#include "base/path_form.h"

namespace kiv {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Everything up to and including the last '\' or '/', whichever is nearer
// the end.
std::wstring UpToLastSeparator(const std::wstring& path) {
  const std::wstring::size_type last = path.find_last_of(L"\\/");
  if (last == std::wstring::npos) {
    ::SetLastError(PATH_ERROR_NO_SEPARATOR);
    return std::wstring();
  }
  return path.substr(0, last + 1);
}

}  // namespace

std::wstring GetModuleFullPath() {
  // Any function of this module tells which module the code lives in; the
  // host program's handle would name the executable instead.
  using PlainFunction = void (*)();
  const PlainFunction anchor = reinterpret_cast<PlainFunction>(&GetModuleFullPath);
  if (::IsBadCodePtr(reinterpret_cast<FARPROC>(anchor))) return std::wstring();
  const HMODULE module = GetModuleContaining(reinterpret_cast<const void*>(anchor));
  if (module == nullptr) return std::wstring();
  return GetModulePath(module);
}

std::wstring GetModuleDir() {
  const std::wstring modulePath = GetModuleFullPath();
  return GetParentDir(modulePath.c_str());
}

std::wstring GetDirOfPath(const wchar_t* path) {
  if (path == nullptr || path[0] == L'\0') return std::wstring();
  return UpToLastSeparator(path);
}

std::wstring GetParentDir(const wchar_t* path) {
  if (path == nullptr || path[0] == L'\0') return std::wstring();
  std::wstring trimmed(path);
  // Dropping one separator makes "C:\a\b\" give "C:\a\", where GetDirOfPath would return it
  // unchanged. "C:\" is left as "C:", which has no separator and so gives an empty result.
  if (IsSeparator(trimmed.back())) trimmed.pop_back();
  return UpToLastSeparator(trimmed);
}

std::wstring FullPathName(const std::wstring& path) {
  std::wstring result(MAX_PATH, L'\0');
  for (;;) {
    // The length without the NUL when the name fits, else the size it needs
    // with the NUL.
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(result.size()), &result[0], nullptr);
    if (length == 0) return std::wstring();
    // Strictly less, because a name that fits is counted without its NUL, while the size asked for
    // includes it. The call is repeated after growing, so a need that changed in between is met by
    // another round.
    if (length < result.size()) {
      result.resize(length);
      return result;
    }
    result.resize(length);
  }
}

std::wstring PathForFileCalls(const std::wstring& path) {
  if (path.size() > kLongestSystemPath) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::wstring();
  }
  const bool prefixed = path.compare(0, 4, L"\\\\?\\") == 0;
  if (path.size() < MAX_PATH || prefixed || !IsFullyQualifiedPath(path)) return path;
  // The path is made full first because "." and "..", and '/' as a separator, are no longer
  // resolved behind the prefix. If that shortens it below 260 units, LongPathForm adds no prefix.
  const std::wstring longForm = LongPathForm(FullPathName(path));
  // An empty result of FullPathName passes through LongPathForm and ends here with the same error
  // code. The length is tested again because the prefix adds to it: 32,764 units and 4 more make
  // 32,768, one too many.
  if (longForm.empty() || longForm.size() > kLongestSystemPath) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::wstring();
  }
  return longForm;
}

namespace {

// 258 units, counted with the trailing separator that GetDirOfPath keeps.
constexpr size_t kLongestWorkingFolder = MAX_PATH - 2;

std::wstring ShortPathName(const std::wstring& path) {
  std::wstring result(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetShortPathNameW(path.c_str(), &result[0], static_cast<DWORD>(result.size()));
    if (length == 0) return std::wstring();
    if (length < result.size()) {
      result.resize(length);
      return result;
    }
    result.resize(length);
  }
}

}  // namespace

std::wstring WorkingFolderForProgram(const std::wstring& programPath) {
  const std::wstring folder = GetDirOfPath(programPath.c_str());
  if (folder.size() <= kLongestWorkingFolder) return folder;
  // Asked as it is first, then in the long-path form, as for the long names
  // (base/canonical_path.cpp).
  std::wstring shortFolder = ShortPathName(folder);
  // The prefix is stripped again so that the folder is handed on in its ordinary spelling and
  // measured without those extra characters.
  if (shortFolder.empty()) shortFolder = StripLongPathPrefix(ShortPathName(LongPathForm(folder)));
  if (!shortFolder.empty() && shortFolder.size() <= kLongestWorkingFolder) return shortFolder;
  wchar_t system[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  // A length of MAX_PATH or more means that the buffer was too small and holds no usable path. On
  // success the system folder normally comes without a trailing separator, unlike the program's
  // own folder.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(system, length);
}

bool IsExistingFile(const std::wstring& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos || HasWildcard(path)) return false;
  const std::wstring callPath = PathForFileCalls(path);
  if (callPath.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(callPath.c_str());
  // Any failure to get the attributes, such as denied access, counts as no file, not only a
  // missing one.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace kiv
