#include "config/fixed_names.h"

namespace kiv {

// The platform, its installer and every copy of the library must use exactly
// these texts: they name shared files, a shared registry value and a shared
// mutex.
const wchar_t* const kPlatformExeName = L"KivPlatform.exe";
const wchar_t* const kUseKivFileName = L"UseKiv.dat";
const wchar_t* const kInstallHistoryFileName = L"KivInstallHistory.dat";
const wchar_t* const kHuxFileName = L"KivHux.dll";
const wchar_t* const kBryFileName = L"KivBry.dll";
const wchar_t* const kOlmyFileName = L"KivOlmy.dll";
const wchar_t* const kPyloxFileName = L"KivPylox.dll";
const wchar_t* const kRegMutexPrefix = L"Kiv-InstallHistory-";
const wchar_t* const kAppDataRegistryKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t* const kAppDataRegistryValue = L"Common AppData";
const wchar_t* const kDefaultDriveRoot = L"C:\\";
const wchar_t* const kDefaultRelativeFolder = L"ProgramData";
const wchar_t* const kDataFolder = L"Kiv";
const wchar_t* const kDataFolderWithBackslash = L"\\Kiv";
const wchar_t* const kSettingsFileName = L"KivClient.ini";
const wchar_t* const kLocalPlatformSection = L"Platform";
const wchar_t* const kLocalPlatformKey = L"UseLocalPlatform";
const wchar_t* const kPlatformStartParameter = L"--started-by-client";

// Processes share one installation mutex and one history file only when they
// agree on this text.
const std::wstring NameSuffix = L"1";

std::wstring GetPlatformExeName() { return kPlatformExeName; }

std::wstring GetUseKivFileName() { return kUseKivFileName; }

std::wstring GetRegMutexName() {
  std::wstring name = kRegMutexPrefix;
  name += NameSuffix;
  return name;
}

std::wstring GetKivInstallHistoryFilePath(const std::wstring& directory) {
  return directory + kInstallHistoryFileName;
}

}  // namespace kiv
