// The one choice among the installed packages against the map-based model
// (tests/packages/selection_model.h), on random histories and file systems
// (choice_fuzz_world.h). The history is encoded, cut, and decoded twice, as
// the library reads it (in file order, destinations not looked up unless
// they are short names, sources only without the copy beside the library)
// and as the model reads it (into the map, every path looked up). Both must
// choose the same path and report the same trace, and the untraced choice
// must look up executables only as far as it reaches: each key's records
// from the last back to the first that exists, and only keys that could
// still beat the chosen one (or, without the copy beside the library, that
// list it as a source).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/normalize_path.h"
#include "choice_fuzz_world.h"
#include "format/data_file.h"
#include "fuzz_check.h"
#include "history_fuzz_env.h"
#include "packages/install_history.h"
#include "packages/package_choice.h"
#include "packages/version.h"
#include "selection_model.h"

namespace kiv {
namespace fuzz {
namespace {

bool SameTrace(const SelectionTrace& a, const SelectionTrace& b) {
  if (a.besideExePath != b.besideExePath || a.besideExeExists != b.besideExeExists ||
      a.referenceVersion != b.referenceVersion || a.referenceFromSources != b.referenceFromSources ||
      a.moduleMask != b.moduleMask || a.chosenKey != b.chosenKey || a.records.size() != b.records.size()) {
    return false;
  }
  for (size_t i = 0; i < a.records.size(); ++i) {
    const SelectionTrace::Record& x = a.records[i];
    const SelectionTrace::Record& y = b.records[i];
    if (x.key != y.key || x.version != y.version || x.ownedModuleFlag != y.ownedModuleFlag ||
        x.componentsCovered != y.componentsCovered || x.versionComparable != y.versionComparable ||
        x.notOlderThanReference != y.notOlderThanReference || x.qualifies != y.qualifies) {
      return false;
    }
  }
  return true;
}

std::vector<HistoryRecord> HistoryOf(const World& world) {
  std::vector<HistoryRecord> history;
  for (const WorldRecord& r : world.records) {
    HistoryRecord record;
    record.dstPath = PackagePath(r.package, r.spelling);
    record.version = kVersions[r.version];
    record.ownedModuleFlag = r.mask;
    for (uint8_t source : r.sources) record.srcPaths.push_back(kSourcePaths[source]);
    history.push_back(record);
  }
  return history;
}

// What the untraced choice may look up: the keys it settles, each with its
// records from the last back to the first whose executable exists.
void CheckLookups(const std::vector<PendingKivInfo>& records, const ChoiceInputs& inputs, const WorldMachine& machine,
                  bool chosen) {
  const std::vector<std::wstring> log = machine.lookedUp;
  bool anyCovers = false;
  for (const PendingKivInfo& r : records) {
    anyCovers = anyCovers || (r.info.ownedModuleFlag & inputs.moduleMask) == inputs.moduleMask;
  }
  if (!anyCovers) {
    KIV_FUZZ_CHECK(log.empty() && machine.versionsRead == 0, "nothing is looked up when no record covers the mask");
    return;
  }
  KIV_FUZZ_CHECK(machine.versionsRead == (inputs.besideExeExists ? 1 : 0),
                 "the copy beside is read once when it exists, never otherwise");

  // The log split into keys: a settled key's lookups are consecutive, its
  // records from the last back, up to the first that exists.
  std::set<std::wstring> settled;
  std::vector<std::wstring> settledInOrder;
  size_t at = 0;
  while (at < log.size()) {
    const std::wstring key = NormalizePath(log[at]);
    KIV_FUZZ_CHECK(settled.insert(key).second, "a key is settled once");
    settledInOrder.push_back(key);
    for (size_t i = records.size(); i-- > 0;) {
      if (records[i].key != key) continue;
      KIV_FUZZ_CHECK(at < log.size() && log[at] == records[i].info.dstPath,
                     "a key's records are looked up from the last back");
      const bool exists = !machine.Resolve(log[at]).empty();
      ++at;
      if (exists) break;
    }
  }

  // Each key's newest qualifying version, against the reference the trace
  // reports, and the chosen key's.
  SelectionTrace trace;
  SelectionTraceObserver observer(trace, inputs);
  std::wstring ignored;
  ChooseInstalledPlatform(records, inputs, machine, ignored, &observer);
  uint64_t reference = 0;
  const bool referenceValid = VersionNumber(trace.referenceVersion, reference);
  std::map<std::wstring, uint64_t> offer;
  for (const PendingKivInfo& r : records) {
    uint64_t version = 0;
    if (referenceValid && (r.info.ownedModuleFlag & inputs.moduleMask) == inputs.moduleMask &&
        VersionNumber(r.info.desVersion, version) && version >= reference) {
      const auto found = offer.find(r.key);
      if (found == offer.end() || found->second < version) offer[r.key] = version;
    }
  }
  uint64_t chosenVersion = 0;
  for (const SelectionTrace::Record& r : trace.records) {
    if (r.key == trace.chosenKey) VersionNumber(r.version, chosenVersion);
  }
  const std::wstring source = NormalizePath(inputs.besideExePath);
  for (const std::wstring& key : settledInOrder) {
    bool listsSource = false;
    for (const PendingKivInfo& r : records) {
      listsSource = listsSource || (r.key == key && r.info.srcPaths.count(source) != 0);
    }
    // Without the copy beside, the keys that list it are looked up for the
    // reference.
    if (!inputs.besideExeExists && listsSource) continue;
    const auto found = offer.find(key);
    KIV_FUZZ_CHECK(found != offer.end(), "only keys with a qualifying record are looked up");
    if (chosen) {
      KIV_FUZZ_CHECK(found->second > chosenVersion || (found->second == chosenVersion && key <= trace.chosenKey),
                     "only keys that could beat the chosen one are looked up");
    }
  }
}

}  // namespace
}  // namespace fuzz
}  // namespace kiv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv;
  using namespace kiv::fuzz;
  const World world = ReadWorld(data, size);
  const WorldMachine machine(world);

  std::vector<uint8_t> bytes = EncodeInstallHistory(HistoryOf(world));
  bytes.resize(bytes.size() - (world.cut < bytes.size() ? world.cut : 0));

  ChoiceInputs inputs;
  inputs.moduleMask = world.moduleMask;
  const std::wstring besideCanonical = machine.Resolve(Wide(kBesideExe));
  inputs.besideExeExists = !besideCanonical.empty();
  inputs.besideExePath = inputs.besideExeExists ? besideCanonical : Wide(kBesideExe);

  // As the library reads it.
  HistoryDecodeEnv libraryEnv;
  libraryEnv.toWide = WidenBytes;
  libraryEnv.canonicalFile = [&machine](const std::wstring& recorded) {
    std::wstring full = recorded;
    for (wchar_t& c : full) {
      if (c == L'/') c = L'\\';
    }
    return full.find(L'~') != std::wstring::npos ? machine.Resolve(full) : full;
  };
  libraryEnv.sourcesWanted = !inputs.besideExeExists;
  libraryEnv.canonicalSource = [&machine](const std::wstring& recorded) { return machine.Resolve(recorded); };
  std::vector<PendingKivInfo> records;
  const HistoryRecordSink store = [&records](std::wstring key, KivInfo&& info) {
    records.push_back({std::move(key), std::move(info)});
  };
  const uint32_t count = static_cast<uint32_t>(bytes.size());
  const DataFileResult libraryRead = DecodeInstallHistory(bytes.data(), count, store, libraryEnv);

  // As the model reads it.
  HistoryDecodeEnv modelEnv;
  modelEnv.toWide = WidenBytes;
  modelEnv.canonicalFile = [&machine](const std::wstring& recorded) { return machine.Resolve(recorded); };
  KivInfoMap kivMap;
  const DataFileResult modelRead = DecodeInstallHistory(bytes.data(), count, kivMap, modelEnv);
  KIV_FUZZ_CHECK(libraryRead == modelRead, "both readers see the same file");

  const std::wstring untouched = L"untouched";
  std::wstring modelPath = untouched;
  SelectionTrace modelTrace;
  const bool modelChose = model::SelectFromMap(kivMap, inputs, machine, modelPath, &modelTrace);

  machine.lookedUp.clear();
  machine.versionsRead = 0;
  std::wstring path = untouched;
  const bool chose = ChooseInstalledPlatform(records, inputs, machine, path);
  KIV_FUZZ_CHECK(chose == modelChose, "the choice and the model agree on whether a package is chosen");
  KIV_FUZZ_CHECK(path == modelPath, "the choice and the model choose the same executable");
  KIV_FUZZ_CHECK(chose || path == untouched, "nothing chosen leaves the path untouched");
  CheckLookups(records, inputs, machine, chose);

  std::wstring tracedPath = untouched;
  SelectionTrace trace;
  SelectionTraceObserver observer(trace, inputs);
  const bool tracedChose = ChooseInstalledPlatform(records, inputs, machine, tracedPath, &observer);
  KIV_FUZZ_CHECK(tracedChose == chose && tracedPath == path, "a trace does not change the choice");
  KIV_FUZZ_CHECK(SameTrace(trace, modelTrace), "the trace is the model's");
  return 0;
}
