#include "packages/package_selection.h"

#include "base/canonical_path.h"
#include "base/path_helpers.h"
#include "config/component_mask.h"
#include "config/fixed_names.h"
#include "config/install_data_dir.h"
#include "config/installation_lock.h"
#include "packages/file_version.h"
#include "packages/install_history_file.h"

namespace kiv {
namespace {

// The caller holds the installation mutex; kivMap is destroyed here, before
// the caller's lock releases it.
bool ReadHistoryAndSelect(const std::wstring& moduleFullPath, const std::wstring& historyFilePath,
                          std::wstring& platformPath, SelectionTrace* trace) {
  if (trace != nullptr) trace->historyFilePath = historyFilePath;
  KivInfoMap kivMap;
  ReadKivInfoFile(kivMap, historyFilePath);
  return SelectInstalledPlatformFromMap(kivMap, moduleFullPath, platformPath, trace);
}

}  // namespace

bool SelectInstalledPlatformFromMap(const KivInfoMap& kivMap, const std::wstring& moduleFullPath,
                                    std::wstring& platformPath, SelectionTrace* trace) {
  const uint32_t moduleMask = GetComponentMaskOfModule(moduleFullPath);
  const std::wstring libraryDir = GetDirOfPath(moduleFullPath.c_str());
  // Sources are canonical, so the copy beside the library is looked for in
  // its canonical form; a missing copy has none and is looked for as it is.
  const std::wstring besideCanonical = CanonicalFilePath(libraryDir + GetPlatformExeName());
  const bool besideExeExists = !besideCanonical.empty();
  const std::wstring besideExePath = besideExeExists ? besideCanonical : libraryDir + GetPlatformExeName();

  std::wstring referenceVersion;
  const bool found = FindVersionBySource(kivMap, besideExePath, referenceVersion);
  if (trace != nullptr) {
    trace->besideExePath = besideExePath;
    trace->besideExeExists = besideExeExists;
    trace->referenceFromSources = !besideExeExists && found;
    trace->moduleMask = moduleMask;
    trace->referenceVersion.clear();
    trace->records.clear();
    trace->chosenKey.clear();
    trace->chosenExists = false;
  }
  // The copy beside the library outranks what the history says it was.
  if (besideExeExists) {
    referenceVersion = GetFileVersionString(besideExePath, L'.');
  } else if (!found) {
    return false;
  }

  const auto max = ChooseInstalledPackage(kivMap, moduleMask, referenceVersion, trace);
  if (max == kivMap.end()) return false;
  // A best package whose executable has gone since the history was read ends
  // the selection: the next best is not tried. The platform is started by
  // the recorded spelling, not by the case-folded key.
  const std::wstring path = CanonicalFilePath(max->second.dstPath);
  if (path.empty()) return false;
  if (trace != nullptr) trace->chosenExists = true;
  platformPath = path;
  return true;
}

bool SelectInstalledPlatformFor(const std::wstring& moduleFullPath, const std::wstring& historyFilePath,
                                std::wstring& platformPath, SelectionTrace* trace) {
  // Taken before the installation data directory is determined, and held
  // until the choice is known. Without it a history being rewritten could be
  // read half written, so nothing is chosen.
  InstallationLock installation;
  if (!installation.held()) return false;
  const std::wstring historyFile =
      historyFilePath.empty() ? GetKivInstallHistoryFilePath(GetKivInstallDstDir()) : historyFilePath;
  return ReadHistoryAndSelect(moduleFullPath, historyFile, platformPath, trace);
}

bool SelectInstalledPlatform(std::wstring& platformPath) {
  return SelectInstalledPlatformFor(GetModuleFullPath(), std::wstring(), platformPath);
}

}  // namespace kiv
