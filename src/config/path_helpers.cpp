#include "config/path_helpers.h"

#include <windows.h>

#include "base/unique_handle.h"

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

  MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(reinterpret_cast<const void*>(anchor), &region, sizeof region) == 0) return std::wstring();
  const HMODULE module = static_cast<HMODULE>(region.AllocationBase);

  wchar_t szModulePath[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(module, szModulePath, MAX_PATH);
  // A name that fills the buffer was cut short (with or without its NUL,
  // depending on the Windows version).
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(szModulePath, length);
}

std::wstring GetModuleDir() {
  const std::wstring tsModulePath = GetModuleFullPath();
  return GetParentDir(tsModulePath.c_str());
}

std::wstring GetDirOfPath(const wchar_t* path) {
  if (path == nullptr || path[0] == L'\0') return std::wstring();
  return UpToLastSeparator(path);
}

std::wstring GetParentDir(const wchar_t* path) {
  if (path == nullptr || path[0] == L'\0') return std::wstring();
  std::wstring tsPath(path);
  if (IsSeparator(tsPath.back())) tsPath.pop_back();
  return UpToLastSeparator(tsPath);
}

bool IsExistingFile(const wchar_t* path) {
  if (path == nullptr || path[0] == L'\0') return false;
  WIN32_FIND_DATAW found;
  UniqueFindHandle search(::FindFirstFileW(path, &found));
  if (!search) return false;
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring IntToWString(int32_t value) { return std::to_wstring(value); }

}  // namespace kiv
