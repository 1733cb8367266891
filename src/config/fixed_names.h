#pragma once
// Fixed names shared with the platform, its installer and other copies of the
// library. The texts live in fixed_names.cpp, and only there.

#include <cstdint>
#include <string>

namespace kiv {

// Component mask bits: optional component files beside a library or carried
// by an installed package.
constexpr uint32_t COMPONENT_HUX = 0x1;
constexpr uint32_t COMPONENT_BRY = 0x2;
constexpr uint32_t COMPONENT_OLMY = 0x4;
constexpr uint32_t COMPONENT_PYLOX = 0x8;

// The fixed texts.
extern const wchar_t* const kPlatformExeName;
extern const wchar_t* const kUseKivFileName;
extern const wchar_t* const kInstallHistoryFileName;
extern const wchar_t* const kHuxFileName;
extern const wchar_t* const kBryFileName;
extern const wchar_t* const kOlmyFileName;
extern const wchar_t* const kPyloxFileName;
extern const wchar_t* const kRegMutexPrefix;
extern const wchar_t* const kAppDataRegistryKey;    // under HKEY_LOCAL_MACHINE
extern const wchar_t* const kAppDataRegistryValue;
extern const wchar_t* const kDefaultDriveRoot;
extern const wchar_t* const kDefaultRelativeFolder;
extern const wchar_t* const kDataFolder;               // without a leading backslash
extern const wchar_t* const kDataFolderWithBackslash;  // with one
extern const wchar_t* const kSettingsFileName;
extern const wchar_t* const kLocalPlatformSection;
extern const wchar_t* const kLocalPlatformKey;
// The parameter text with which the library starts the platform process.
extern const wchar_t* const kPlatformStartParameter;

// Ends both the installation mutex name and the installation data directory.
extern const std::wstring NameSuffix;

std::wstring GetPlatformExeName();
std::wstring GetUseKivFileName();
std::wstring GetRegMutexName();
std::wstring GetKivInstallHistoryFilePath(const std::wstring& directory);

}  // namespace kiv
