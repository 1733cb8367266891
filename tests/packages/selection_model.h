#pragma once
// The installed package selection as the map of the history defines it,
// kept as the model that the one choice (packages/package_choice.h) is held
// to: every record looked up as it is read (the map ReadKivInfoFile gives),
// the reference found in that map, the map scanned in key order, the best
// record's executable looked up once more. Slow and plain on purpose; the
// library does not link it.

#include <string>
#include <vector>

#include "packages/kiv_info.h"
#include "packages/package_choice.h"

namespace kiv {
namespace model {

// The map ReadKivInfoFile gives for records read in file order: every record
// whose destination the machine finds, under its key, with that canonical
// form as dstPath; a later record replaces an earlier one of the same key.
KivInfoMap MapOfRecords(const std::vector<PendingKivInfo>& records, const ChoiceMachine& machine);

// True when some entry lists NormalizePath(exePath) among its sources;
// version then receives the first such entry's desVersion (key order).
bool FindVersionBySource(const KivInfoMap& kivMap, const std::wstring& exePath, std::wstring& version);

// The best qualifying entry for the module mask and the reference version,
// or kivMap.end(): a qualifying entry displaces the best so far only when
// strictly newer. trace->records and chosenKey are filled when given.
KivInfoMap::const_iterator ChooseInstalledPackage(const KivInfoMap& kivMap, uint32_t moduleMask,
                                                  const std::wstring& referenceVersion,
                                                  SelectionTrace* trace = nullptr);

// The whole selection over kivMap: the reference (the copy beside the
// library, else the sources), the choice, and the chosen executable looked
// up once more, its canonical form handed back. The trace gets what
// SelectionTraceObserver gives for the same inputs.
bool SelectFromMap(const KivInfoMap& kivMap, const ChoiceInputs& inputs, const ChoiceMachine& machine,
                   std::wstring& platformPath, SelectionTrace* trace = nullptr);

}  // namespace model
}  // namespace kiv
