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
  std::wstring path = GetModulePath(module);
  if (path.size() >= MAX_PATH) return std::wstring();
  return path;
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
  if (IsSeparator(trimmed.back())) trimmed.pop_back();
  return UpToLastSeparator(trimmed);
}

bool IsExistingFile(const std::wstring& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos || HasWildcard(path)) return false;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace kiv
