#pragma once
// The machine-wide installation data directory, shared by the platform, its
// installer and every copy of the library:
//
//   <application-data folder> [\] Kiv <NameSuffix> \   (closing backslash)
//
// The application-data folder is the HKLM registry value kAppDataRegistryValue
// under kAppDataRegistryKey in the 32-bit registry view (whatever the
// reader's bitness), with leading and trailing spaces removed, when
// it names an existing directory; otherwise the drive root of the Windows
// directory followed by kDefaultRelativeFolder. The backslash before the data
// folder is left out when the folder already ends in '\' or '/'. The whole
// directory must fit in INSTALL_DATA_DIR_MAX_LENGTH characters (a MAX_PATH
// buffer with its terminator); a registry folder too long for that is
// treated as unusable and the fallback folder is used instead.

#include <cstddef>
#include <string>

namespace kiv {

constexpr size_t INSTALL_DATA_DIR_MAX_LENGTH = 259;

// The installation data directory, ending with a backslash. Reads the
// registry and the file system anew on every call and never fails. Windows
// only.
std::wstring GetKivInstallDstDir();

// The value clean-up: value without the leading and trailing runs of
// trimChar.
std::wstring TrimChar(const std::wstring& value, wchar_t trimChar);

// The installation data directory under appDataFolder, or empty when
// appDataFolder is empty or the result would be longer than
// INSTALL_DATA_DIR_MAX_LENGTH.
std::wstring ComposeInstallDataDir(const std::wstring& appDataFolder);

// The folder used when the registry gives none: the first
// length-of-kDefaultDriveRoot characters of windowsDirectory (its drive
// root), or kDefaultDriveRoot when windowsDirectory is empty, followed by
// kDefaultRelativeFolder.
std::wstring FallbackAppDataFolder(const std::wstring& windowsDirectory);

}  // namespace kiv
