#include "packages/package_choice.h"

#include <algorithm>
#include <utility>

#include "base/normalize_path.h"
#include "packages/version.h"

namespace kiv {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool Covers(const KivInfo& info, uint32_t moduleMask) { return (info.ownedModuleFlag & moduleMask) == moduleMask; }

// One record against the module mask and the reference.
struct Judged {
  RecordVerdict verdict;
  uint64_t version = 0;  // valid when verdict.versionComparable
  bool open = false;     // qualifies, and its key is not settled yet
};

// The keys of the history as the choice meets them, each settled once.
class InstalledKeys {
 public:
  struct Standing {
    const std::wstring* key;  // a record's own
    size_t index;             // of the key's standing record, kNone when no record's executable exists
    std::wstring path;        // the canonical form of that record's destination
  };

  InstalledKeys(const std::vector<PendingKivInfo>& records, const ChoiceMachine& machine)
      : records_(records), machine_(machine) {
    // One entry per key at most, so an entry once handed out is never moved.
    settled_.reserve(records.size());
  }

  // The key's last record whose executable exists; key is one of the
  // records' keys.
  const Standing& Settle(const std::wstring& key) {
    for (const Standing& standing : settled_) {
      if (*standing.key == key) return standing;
    }
    Standing standing{nullptr, kNone, std::wstring()};
    for (size_t i = records_.size(); i-- > 0;) {
      if (records_[i].key != key) continue;
      standing.key = &records_[i].key;
      std::wstring path = machine_.CanonicalFile(records_[i].info.dstPath);
      if (path.empty()) continue;
      standing.index = i;
      standing.path = std::move(path);
      break;
    }
    settled_.push_back(std::move(standing));
    return settled_.back();
  }

 private:
  const std::vector<PendingKivInfo>& records_;
  const ChoiceMachine& machine_;
  std::vector<Standing> settled_;
};

// The smallest key of records after the key after (after nullptr: the
// smallest of all), among the records that list source (nullptr: all of
// them); nullptr when there is none. Steps that meet the keys in the map's
// order take them one by one, which costs no sorted copy.
const std::wstring* NextKey(const std::vector<PendingKivInfo>& records, const std::wstring* after,
                            const std::wstring* source) {
  const std::wstring* next = nullptr;
  for (const PendingKivInfo& record : records) {
    if ((after == nullptr || *after < record.key) && (next == nullptr || record.key < *next) &&
        (source == nullptr || record.info.srcPaths.count(*source) != 0)) {
      next = &record.key;
    }
  }
  return next;
}

// The version of the first key, in key order, whose standing record lists
// exePath (normalised) among its sources. Only the keys that some record
// says list it are looked up.
bool FindVersionBySource(InstalledKeys& keys, const std::vector<PendingKivInfo>& records, const std::wstring& exePath,
                         std::wstring& version) {
  const std::wstring source = NormalizePath(exePath);
  for (const std::wstring* key = NextKey(records, nullptr, &source); key != nullptr;
       key = NextKey(records, key, &source)) {
    const InstalledKeys::Standing& standing = keys.Settle(*key);
    if (standing.index != kNone && records[standing.index].info.srcPaths.count(source) != 0) {
      version = records[standing.index].info.desVersion;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ChooseInstalledPlatform(const std::vector<PendingKivInfo>& records, const ChoiceInputs& inputs,
                             const ChoiceMachine& machine, std::wstring& platformPath, ChoiceObserver* observer) {
  const uint32_t moduleMask = inputs.moduleMask;
  // Without a record that carries every component no version can qualify,
  // whatever the reference; only a report needs the rest.
  const bool anyCovers = std::any_of(records.begin(), records.end(),
                                     [moduleMask](const PendingKivInfo& r) { return Covers(r.info, moduleMask); });
  if (!anyCovers && observer == nullptr) return false;

  InstalledKeys keys(records, machine);
  // The copy beside the library outranks what the history says it was; its
  // version resource is read only now that some record could use it.
  std::wstring referenceText;
  bool fromSources = false;
  if (inputs.besideExeExists) {
    referenceText = machine.FileVersion(inputs.besideExePath);
  } else if (FindVersionBySource(keys, records, inputs.besideExePath, referenceText)) {
    fromSources = true;
  } else {
    return false;
  }
  if (observer != nullptr) observer->Reference(referenceText, fromSources);

  // Versions are compared as numbers (VersionNumber), each parsed once.
  uint64_t reference = 0;
  const bool referenceValid = VersionNumber(referenceText, reference);
  std::vector<Judged> judged(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    Judged& j = judged[i];
    j.verdict.componentsCovered = Covers(records[i].info, moduleMask);
    j.verdict.versionComparable = referenceValid && VersionNumber(records[i].info.desVersion, j.version);
    j.verdict.notOlderThanReference = j.verdict.versionComparable && j.version >= reference;
    j.verdict.qualifies = j.verdict.componentsCovered && j.verdict.notOlderThanReference;
    j.open = j.verdict.qualifies;
  }

  // The qualifying records are taken newest first, then by key; a key is
  // settled at its first one.
  const InstalledKeys::Standing* best = nullptr;
  uint64_t bestVersion = 0;
  for (;;) {
    size_t next = kNone;
    for (size_t i = 0; i < records.size(); ++i) {
      if (judged[i].open &&
          (next == kNone || judged[i].version > judged[next].version ||
           (judged[i].version == judged[next].version && records[i].key < records[next].key))) {
        next = i;
      }
    }
    if (next == kNone) break;
    const std::wstring& key = records[next].key;
    const uint64_t offered = judged[next].version;
    if (best != nullptr && (offered < bestVersion || (offered == bestVersion && *best->key < key))) break;
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].key == key) judged[i].open = false;
    }
    const InstalledKeys::Standing& standing = keys.Settle(key);
    if (standing.index == kNone) continue;
    const Judged& stands = judged[standing.index];
    if (stands.verdict.qualifies &&
        (best == nullptr || stands.version > bestVersion || (stands.version == bestVersion && key < *best->key))) {
      best = &standing;
      bestVersion = stands.version;
    }
  }

  if (observer != nullptr) {
    for (const std::wstring* key = NextKey(records, nullptr, nullptr); key != nullptr;
         key = NextKey(records, key, nullptr)) {
      const InstalledKeys::Standing& standing = keys.Settle(*key);
      if (standing.index != kNone) {
        observer->Record(*key, records[standing.index].info, judged[standing.index].verdict);
      }
    }
    if (best != nullptr) observer->Chosen(*best->key);
  }
  if (best == nullptr) return false;
  platformPath = best->path;
  return true;
}

SelectionTraceObserver::SelectionTraceObserver(SelectionTrace& trace, const ChoiceInputs& inputs) : trace_(trace) {
  trace_.besideExePath = inputs.besideExePath;
  trace_.besideExeExists = inputs.besideExeExists;
  trace_.moduleMask = inputs.moduleMask;
  trace_.referenceVersion.clear();
  trace_.referenceFromSources = false;
  trace_.records.clear();
  trace_.chosenKey.clear();
}

void SelectionTraceObserver::Reference(const std::wstring& version, bool fromSources) {
  trace_.referenceVersion = version;
  trace_.referenceFromSources = fromSources;
}

void SelectionTraceObserver::Record(const std::wstring& key, const KivInfo& info, const RecordVerdict& verdict) {
  SelectionTrace::Record record;
  record.key = key;
  record.version = info.desVersion;
  record.ownedModuleFlag = info.ownedModuleFlag;
  record.componentsCovered = verdict.componentsCovered;
  record.versionComparable = verdict.versionComparable;
  record.notOlderThanReference = verdict.notOlderThanReference;
  record.qualifies = verdict.qualifies;
  trace_.records.push_back(std::move(record));
}

void SelectionTraceObserver::Chosen(const std::wstring& key) { trace_.chosenKey = key; }

}  // namespace kiv
