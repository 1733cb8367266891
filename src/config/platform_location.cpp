#include "config/platform_location.h"

#include <cstdint>
#include <string>
#include <vector>

#include "channel/data_file_loader.h"
#include "config/ansi_text.h"
#include "config/fixed_names.h"
#include "config/ini_document.h"
#include "config/install_data_dir.h"
#include "config/path_helpers.h"
#include "config/settings_file.h"
#include "config/use_kiv_file.h"
#include "packages/package_selection.h"

namespace kiv {
namespace {

// The file named fileName beside the library, or empty when the library's
// directory is unknown: a bare file name would name a file in the current
// directory, which is not beside the library.
std::wstring BesideLibrary(const std::wstring& moduleFullPath, const std::wstring& fileName) {
  const std::wstring curModuleDir = GetParentDir(moduleFullPath.c_str());
  if (curModuleDir.empty()) return std::wstring();
  return curModuleDir + fileName;
}

}  // namespace

bool DecidePlatformPathFor(const LocationInputs& inputs, std::wstring& platformPath) {
  const int32_t localPlatform =
      inputs.settings ? inputs.settings->GetInt(kLocalPlatformSection, kLocalPlatformKey, 0) : 0;
  if (localPlatform == 0) return LocatePlatformFor(inputs, platformPath);

  const std::wstring tsCurDirPlatFormFullPath = BesideLibrary(inputs.moduleFullPath, GetPlatformExeName());
  if (!IsExistingFile(tsCurDirPlatFormFullPath)) return false;
  platformPath = tsCurDirPlatFormFullPath;
  return true;
}

bool LocatePlatformFor(const LocationInputs& inputs, std::wstring& platformPath) {
  if (ReadStoredPlatformPathFor(inputs.moduleFullPath, platformPath)) return true;
  if (SelectInstalledPlatformFor(inputs.moduleFullPath, inputs.historyFilePath, platformPath)) return true;

  const std::wstring tsCurDirPlatFormFullPath = BesideLibrary(inputs.moduleFullPath, GetPlatformExeName());
  if (!IsExistingFile(tsCurDirPlatFormFullPath)) return false;
  platformPath = tsCurDirPlatFormFullPath;
  return true;
}

bool ReadStoredPlatformPathFor(const std::wstring& moduleFullPath, std::wstring& platformPath) {
  const std::wstring tsUseKivFileFullPath = BesideLibrary(moduleFullPath, GetUseKivFileName());
  if (!IsExistingFile(tsUseKivFileFullPath)) return false;

  // Opened by its wide path: a folder name outside the ANSI code page has
  // no narrow spelling that opens it.
  std::vector<uint8_t> buf;
  if (!LoadDataFile(tsUseKivFileFullPath, buf)) return false;

  std::string tsStoredPlatformFullPath;
  if (DecodeUseKivFile(buf.data(), static_cast<uint32_t>(buf.size()), tsStoredPlatformFullPath) !=
      DataFileResult::kComplete) {
    return false;
  }
  platformPath = AnsiToWide(tsStoredPlatformFullPath);
  return IsExistingFile(platformPath);
}

bool DecidePlatformPath(std::wstring& platformPath) {
  LocationInputs inputs;
  inputs.moduleFullPath = GetModuleFullPath();
  inputs.settings = &GetSettings();
  inputs.historyFilePath = GetKivInstallHistoryFilePath(GetKivInstallDstDir());
  return DecidePlatformPathFor(inputs, platformPath);
}

bool LocatePlatform(std::wstring& platformPath) {
  // The settings are not consulted here, so they are not loaded either.
  LocationInputs inputs;
  inputs.moduleFullPath = GetModuleFullPath();
  inputs.historyFilePath = GetKivInstallHistoryFilePath(GetKivInstallDstDir());
  return LocatePlatformFor(inputs, platformPath);
}

bool ReadStoredPlatformPath(std::wstring& platformPath) {
  return ReadStoredPlatformPathFor(GetModuleFullPath(), platformPath);
}

}  // namespace kiv
