#include "packages/package_selection.h"

#include <algorithm>
#include <vector>

#include "base/canonical_path.h"
#include "base/path_helpers.h"
#include "config/component_mask.h"
#include "config/fixed_names.h"
#include "config/install_data_dir.h"
#include "config/installation_lock.h"
#include "packages/file_version.h"
#include "packages/install_history_file.h"
#include "packages/version.h"

namespace kiv {
namespace {

// The canonical form of the platform copy beside the library, or empty when
// it is missing.
std::wstring CanonicalBesideCopy(const std::wstring& moduleFullPath, size_t* tooLongLength = nullptr) {
  return CanonicalFilePath(GetDirOfPath(moduleFullPath.c_str()) + GetPlatformExeName(), tooLongLength);
}

// The choice SelectInstalledPlatformFromMap makes over the map ReadKivInfoFile
// reads, with the copy beside the library present, looking up only the
// executables the choice reaches: a key stands for its last record whose
// executable exists; keys are tried from the newest version any of their
// qualifying records offers, until no key left can beat the best so far
// (among equal versions the first key wins, as in ChooseInstalledPackage).
bool SelectPendingPlatform(const std::vector<PendingKivInfo>& records, const std::wstring& moduleFullPath,
                           const std::wstring& besideCopy, std::wstring& platformPath) {
  const uint32_t moduleMask = GetComponentMaskOfModule(moduleFullPath);
  const bool anyCovers = std::any_of(records.begin(), records.end(), [moduleMask](const PendingKivInfo& r) {
    return (r.info.ownedModuleFlag & moduleMask) == moduleMask;
  });
  if (!anyCovers) return false;
  // Versions are compared as numbers (VersionNumber), each parsed once.
  uint64_t reference = 0;
  if (!VersionNumber(GetFileVersionString(besideCopy, L'.'), reference)) return false;
  auto qualifies = [&](const KivInfo& info, uint64_t& version) {
    return (info.ownedModuleFlag & moduleMask) == moduleMask && VersionNumber(info.desVersion, version) &&
           version >= reference;
  };

  // Candidates are taken newest first, then by key, as the records that
  // qualify; a key is settled at its first candidate.
  struct Candidate {
    size_t index;
    uint64_t version;
  };
  auto ahead = [&records](const Candidate& a, const Candidate& b) {
    return a.version != b.version ? a.version > b.version : records[a.index].key < records[b.index].key;
  };
  std::vector<Candidate> open;
  for (size_t i = 0; i < records.size(); ++i) {
    uint64_t version = 0;
    if (qualifies(records[i].info, version)) open.push_back({i, version});
  }
  const PendingKivInfo* best = nullptr;
  uint64_t bestVersion = 0;
  std::wstring bestPath;
  while (!open.empty()) {
    const Candidate next = *std::min_element(open.begin(), open.end(), ahead);
    const std::wstring key = records[next.index].key;
    if (best != nullptr && next.version <= bestVersion && (bestVersion > next.version || best->key < key)) break;
    const auto sameKey = [&](const Candidate& c) { return records[c.index].key == key; };
    open.erase(std::remove_if(open.begin(), open.end(), sameKey), open.end());
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (it->key != key) continue;
      const std::wstring path = CanonicalFilePath(it->info.dstPath);
      if (path.empty()) continue;
      uint64_t version = 0;
      if (qualifies(it->info, version) &&
          (best == nullptr || version > bestVersion || (version == bestVersion && key < best->key))) {
        best = &*it;
        bestVersion = version;
        bestPath = path;
      }
      break;
    }
  }
  if (best == nullptr) return false;
  platformPath = bestPath;
  return true;
}

// The caller holds the installation mutex; kivMap is destroyed here, before
// the caller's lock releases it.
bool ReadHistoryAndSelect(const std::wstring& moduleFullPath, const std::wstring& historyFilePath,
                          std::wstring& platformPath, SelectionTrace* trace) {
  if (trace != nullptr) trace->historyFilePath = historyFilePath;
  // The sources only stand in for a missing copy beside the library, and of
  // the executables only those the choice reaches matter: with the copy
  // present (and no trace to fill) only those are looked up, not every
  // recorded path.
  const std::wstring besideCopy = CanonicalBesideCopy(moduleFullPath);
  if (trace == nullptr && !besideCopy.empty()) {
    return SelectPendingPlatform(ReadPendingKivInfo(historyFilePath), moduleFullPath, besideCopy, platformPath);
  }
  KivInfoMap kivMap;
  ReadKivInfoFile(kivMap, historyFilePath, trace != nullptr ? &trace->historyRead : nullptr);
  return SelectInstalledPlatformFromMap(kivMap, moduleFullPath, platformPath, trace);
}

// Without a record that carries every component beside the library no
// version can qualify, whatever the reference.
bool AnyRecordCovers(const KivInfoMap& kivMap, uint32_t moduleMask) {
  for (const auto& entry : kivMap) {
    if ((entry.second.ownedModuleFlag & moduleMask) == moduleMask) return true;
  }
  return false;
}

}  // namespace

bool SelectInstalledPlatformFromMap(const KivInfoMap& kivMap, const std::wstring& moduleFullPath,
                                    std::wstring& platformPath, SelectionTrace* trace) {
  const uint32_t moduleMask = GetComponentMaskOfModule(moduleFullPath);
  const std::wstring libraryDir = GetDirOfPath(moduleFullPath.c_str());
  // Sources are canonical, so the copy beside the library is looked for in
  // its canonical form; a missing copy has none and is looked for as it is.
  size_t besideTooLong = 0;
  const std::wstring besideCanonical = CanonicalBesideCopy(moduleFullPath, &besideTooLong);
  const bool besideExeExists = !besideCanonical.empty();
  const std::wstring besideExePath = besideExeExists ? besideCanonical : libraryDir + GetPlatformExeName();

  std::wstring referenceVersion;
  const bool found = FindVersionBySource(kivMap, besideExePath, referenceVersion);
  if (trace != nullptr) {
    trace->besideExePath = besideExePath;
    trace->besideExeExists = besideExeExists;
    trace->besideExeTooLong = besideTooLong;
    trace->referenceFromSources = !besideExeExists && found;
    trace->moduleMask = moduleMask;
    trace->referenceVersion.clear();
    trace->records.clear();
    trace->chosenKey.clear();
    trace->chosenExists = false;
  }
  // The copy beside the library outranks what the history says it was. Its
  // version resource (one image mapping of the whole file) is read only when
  // some record could use it; a trace shows it regardless.
  if (besideExeExists) {
    if (trace == nullptr && !AnyRecordCovers(kivMap, moduleMask)) return false;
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
