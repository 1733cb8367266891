/*
 * Builds the installation data directory purely as text, without touching the registry or the
 * disk. An empty result from ComposeInstallDataDir tells the caller to try another folder, such as
 * that of FallbackAppDataFolder.
 */
#include "config/install_data_dir.h"

#include <cwchar>

#include "config/fixed_names.h"

namespace kiv {

std::wstring TrimChar(const std::wstring& value, wchar_t trimChar) {
  const size_t first = value.find_first_not_of(trimChar);
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = value.find_last_not_of(trimChar);
  return value.substr(first, last - first + 1);
}

std::wstring ComposeInstallDataDir(const std::wstring& appDataFolder) {
  if (appDataFolder.empty()) return std::wstring();
  const wchar_t lastChar = appDataFolder.back();
  std::wstring dir = appDataFolder;
  dir += (lastChar == L'\\' || lastChar == L'/') ? kDataFolder : kDataFolderWithBackslash;
  dir += NameSuffix;
  dir += L'\\';
  if (dir.size() > INSTALL_DATA_DIR_MAX_LENGTH) return std::wstring();
  return dir;
}

std::wstring FallbackAppDataFolder(const std::wstring& windowsDirectory) {
  std::wstring folder = windowsDirectory.empty()
                            ? std::wstring(kDefaultDriveRoot)
                            : windowsDirectory.substr(0, std::wcslen(kDefaultDriveRoot));
  folder += kDefaultRelativeFolder;
  return folder;
}

}  // namespace kiv
