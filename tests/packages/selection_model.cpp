/*
 * Works out which installed package to use from records that may be stale, keeping no state
 * between calls. Records become a map of files that exist, a reference version is settled from the
 * copy beside the library or from the map, and the scan then keeps the newest entry that meets it.
 * Results go to the caller's references only on success, while an optional trace is filled along
 * the way.
 */
#include "selection_model.h"

#include "base/normalize_path.h"
#include "packages/version.h"

namespace kiv {
namespace model {

KivInfoMap MapOfRecords(const std::vector<PendingKivInfo>& records, const ChoiceMachine& machine) {
  KivInfoMap kivMap;
  for (const PendingKivInfo& record : records) {
    const std::wstring canonical = machine.CanonicalFile(record.info.dstPath);
    // Skipping comes before the key is touched, so a later record whose file is gone leaves an
    // earlier one with the same key in place.
    if (canonical.empty()) continue;
    KivInfo info = record.info;
    info.dstPath = canonical;
    kivMap[record.key] = info;
  }
  return kivMap;
}

bool FindVersionBySource(const KivInfoMap& kivMap, const std::wstring& exePath, std::wstring& version) {
  // Only the argument is normalized here; stored sources are matched exactly as they are.
  const std::wstring source = NormalizePath(exePath);
  for (const auto& entry : kivMap) {
    if (entry.second.srcPaths.count(source) != 0) {
      version = entry.second.desVersion;
      return true;
    }
  }
  return false;
}

KivInfoMap::const_iterator ChooseInstalledPackage(const KivInfoMap& kivMap, uint32_t moduleMask,
                                                  const std::wstring& referenceVersion, SelectionTrace* trace) {
  if (trace != nullptr) {
    trace->moduleMask = moduleMask;
    trace->referenceVersion = referenceVersion;
    trace->records.clear();
    trace->chosenKey.clear();
  }
  auto max = kivMap.end();
  for (auto it = kivMap.begin(); it != kivMap.end(); ++it) {
    const KivInfo& info = it->second;
    // Every bit of the mask must be owned: for mask 3, flag 7 passes and flag 5 fails. A mask of 0
    // accepts any entry.
    const bool componentsCovered = (info.ownedModuleFlag & moduleMask) == moduleMask;
    int32_t againstReference = 0;
    const bool versionComparable = CompareVersions(info.desVersion, referenceVersion, againstReference);
    // The comparable test must stay, since the initial 0 would otherwise pass as an equal version.
    const bool notOlder = versionComparable && againstReference >= 0;
    const bool qualifies = componentsCovered && notOlder;
    if (trace != nullptr) {
      SelectionTrace::Record record;
      record.key = it->first;
      record.version = info.desVersion;
      record.ownedModuleFlag = info.ownedModuleFlag;
      record.componentsCovered = componentsCovered;
      record.versionComparable = versionComparable;
      record.notOlderThanReference = notOlder;
      record.qualifies = qualifies;
      trace->records.push_back(record);
    }
    if (!qualifies) continue;
    if (max == kivMap.end()) {
      max = it;
      continue;
    }
    int32_t againstBest = 0;
    // Versions 2.0, 3.0, 3.0 in key order yield the second entry, as a tie does not displace it.
    if (CompareVersions(info.desVersion, max->second.desVersion, againstBest) && againstBest > 0) max = it;
  }
  if (trace != nullptr && max != kivMap.end()) trace->chosenKey = max->first;
  return max;
}

bool SelectFromMap(const KivInfoMap& kivMap, const ChoiceInputs& inputs, const ChoiceMachine& machine,
                   std::wstring& platformPath, SelectionTrace* trace) {
  std::wstring referenceVersion;
  const bool found = FindVersionBySource(kivMap, inputs.besideExePath, referenceVersion);
  if (trace != nullptr) {
    trace->besideExePath = inputs.besideExePath;
    trace->besideExeExists = inputs.besideExeExists;
    trace->referenceFromSources = !inputs.besideExeExists && found;
    trace->moduleMask = inputs.moduleMask;
    // Cleared here because the return without a reference never reaches the scan, which would
    // otherwise refill these.
    trace->referenceVersion.clear();
    trace->records.clear();
    trace->chosenKey.clear();
  }
  if (inputs.besideExeExists) {
    // Replaces any version found in the sources, even when this one cannot be compared and so
    // nothing qualifies.
    referenceVersion = machine.FileVersion(inputs.besideExePath);
  } else if (!found) {
    return false;
  }
  const auto max = ChooseInstalledPackage(kivMap, inputs.moduleMask, referenceVersion, trace);
  if (max == kivMap.end()) return false;
  // A best package whose executable has gone since the map was read ends
  // the selection: the next best is not tried.
  const std::wstring path = machine.CanonicalFile(max->second.dstPath);
  // platformPath stays untouched, yet the trace already holds the chosen key.
  if (path.empty()) return false;
  platformPath = path;
  return true;
}

}  // namespace model
}  // namespace kiv
