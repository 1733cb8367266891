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

class WindowsMachine final : public ChoiceMachine {
 public:
  std::wstring CanonicalFile(const std::wstring& path) const override { return CanonicalFilePath(path); }
  // One image mapping of the whole file.
  std::wstring FileVersion(const std::wstring& path) const override { return GetFileVersionString(path, L'.'); }
};

// The platform copy beside the library, as formed from its folder.
std::wstring BesideCopy(const std::wstring& moduleFullPath) {
  return GetDirOfPath(moduleFullPath.c_str()) + GetPlatformExeName();
}

}  // namespace

bool SelectInstalledPlatformFromRecords(const std::vector<PendingKivInfo>& records, const std::wstring& moduleFullPath,
                                        const std::wstring& besideCanonical, std::wstring& platformPath,
                                        SelectionTrace* trace) {
  ChoiceInputs inputs;
  inputs.moduleMask = GetComponentMaskOfModule(moduleFullPath);
  // Sources are canonical, so the copy beside the library is looked for in
  // its canonical form; a missing copy has none and is looked for as it is.
  inputs.besideExeExists = !besideCanonical.empty();
  inputs.besideExePath = inputs.besideExeExists ? besideCanonical : BesideCopy(moduleFullPath);
  const WindowsMachine machine;
  if (trace == nullptr) return ChooseInstalledPlatform(records, inputs, machine, platformPath);
  SelectionTraceObserver observer(*trace, inputs);
  return ChooseInstalledPlatform(records, inputs, machine, platformPath, &observer);
}

bool SelectInstalledPlatformHeld(const InstallationLock& installation, const std::wstring& moduleFullPath,
                                 const std::wstring& historyFilePath, std::wstring& platformPath,
                                 SelectionTrace* trace) {
  // Without the mutex a history being rewritten could be read half written,
  // so nothing is chosen.
  if (!installation.held()) return false;
  const std::wstring historyFile =
      historyFilePath.empty() ? GetKivInstallHistoryFilePath(GetKivInstallDstDir()) : historyFilePath;
  if (trace != nullptr) trace->historyFilePath = historyFile;
  // The sources only stand in for a missing copy beside the library, so only
  // then are they read and looked up. The records are destroyed here, before
  // the caller's lock releases the mutex.
  // How the read ended and a length refused are found with or without a
  // trace, which only reports them.
  size_t besideTooLong = 0;
  const std::wstring besideCanonical = CanonicalFilePath(BesideCopy(moduleFullPath), &besideTooLong);
  FileReadOutcome historyRead;
  const bool chosen = SelectInstalledPlatformFromRecords(
      ReadPendingKivInfo(historyFile, besideCanonical.empty(), &historyRead), moduleFullPath, besideCanonical,
      platformPath, trace);
  if (trace != nullptr) {
    trace->historyRead = historyRead;
    trace->besideExeTooLong = besideTooLong;
  }
  return chosen;
}

bool SelectInstalledPlatformFor(const std::wstring& moduleFullPath, const std::wstring& historyFilePath,
                                std::wstring& platformPath, SelectionTrace* trace) {
  // Taken before the installation data directory is determined, and held
  // until the choice is known.
  const InstallationLock installation;
  return SelectInstalledPlatformHeld(installation, moduleFullPath, historyFilePath, platformPath, trace);
}

bool SelectInstalledPlatform(std::wstring& platformPath) {
  return SelectInstalledPlatformFor(GetModuleFullPath(), std::wstring(), platformPath);
}

}  // namespace kiv
