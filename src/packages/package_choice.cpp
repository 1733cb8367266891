// The part of the package selection that needs no file system: finding the
// reference version among the recorded sources and choosing the best record.

#include "base/normalize_path.h"
#include "packages/package_selection.h"
#include "packages/version.h"

namespace kiv {

bool FindVersionBySource(const KivInfoMap& kivMap, const std::wstring& exePath, std::wstring& version) {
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
                                                  const std::wstring& referenceVersion,
                                                  SelectionTrace* trace) {
  if (trace != nullptr) {
    trace->moduleMask = moduleMask;
    trace->referenceVersion = referenceVersion;
    trace->records.clear();
    trace->chosenKey.clear();
  }
  auto max = kivMap.end();
  for (auto it = kivMap.begin(); it != kivMap.end(); ++it) {
    const KivInfo& info = it->second;
    const bool componentsCovered = (info.ownedModuleFlag & moduleMask) == moduleMask;
    int32_t againstReference = 0;
    const bool versionComparable = CompareVersions(info.desVersion, referenceVersion, againstReference);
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
      trace->records.push_back(std::move(record));
    }
    if (!qualifies) continue;
    if (max == kivMap.end()) {
      max = it;
      continue;
    }
    // Only a strictly newer version displaces the best so far, so among equal
    // versions the first key stays.
    int32_t againstBest = 0;
    if (CompareVersions(info.desVersion, max->second.desVersion, againstBest) && againstBest > 0) max = it;
  }
  if (trace != nullptr && max != kivMap.end()) trace->chosenKey = max->first;
  return max;
}

}  // namespace kiv
