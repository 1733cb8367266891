#include <windows.h>

#include <cwchar>

#include "base/unique_handle.h"
#include "config/fixed_names.h"
#include "config/install_data_dir.h"

namespace kiv {
namespace {

// The registry's application-data folder after clean-up, or empty when the
// key or value is missing, is not a string, does not fit in MAX_PATH
// characters with its terminator, or names no existing directory. The key
// exists once per registry view on 64-bit Windows; every copy of the library
// and the 32-bit installers must agree on one, so both bitnesses read the
// 32-bit view (for a 32-bit reader its own).
std::wstring ReadRegistryAppDataFolder() {
  HKEY rawKey = nullptr;
  const LONG opened =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppDataRegistryKey, 0, KEY_READ | KEY_WOW64_32KEY, &rawKey);
  UniqueRegKey key(opened == ERROR_SUCCESS ? rawKey : nullptr);
  if (!key) return std::wstring();

  wchar_t appData[MAX_PATH] = {};
  DWORD type = 0;
  DWORD byteCount = sizeof(appData);
  const LONG queried = ::RegQueryValueExW(key.get(), kAppDataRegistryValue, nullptr, &type,
                                          reinterpret_cast<BYTE*>(appData), &byteCount);
  if (queried != ERROR_SUCCESS) return std::wstring();
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::wstring();
  // A value stored without its terminator may fill the whole buffer; it
  // does not fit then.
  const size_t length = wcsnlen(appData, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return std::wstring();

  std::wstring folder = TrimChar(std::wstring(appData, length), L' ');
  if (folder.empty()) return std::wstring();
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::wstring();
  return folder;
}

// The Windows directory, or empty when it cannot be read into MAX_PATH
// characters.
std::wstring WindowsDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(buffer, length);
}

}  // namespace

std::wstring GetKivInstallDstDir() {
  std::wstring dir = ComposeInstallDataDir(ReadRegistryAppDataFolder());
  if (dir.empty()) dir = ComposeInstallDataDir(FallbackAppDataFolder(WindowsDirectory()));
  return dir;
}

}  // namespace kiv
