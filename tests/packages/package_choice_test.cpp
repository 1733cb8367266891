/*
 * Checks how one installed platform is chosen from a list of recorded packages, using files held
 * in memory instead of a disk. Each test builds its records and inputs and passes them to
 * ChooseEveryWay. That function runs the choice without a trace, with a trace, and against an
 * independent model, and reports any disagreement. The tests then check the untraced result, the
 * paths it asked the machine for and the trace. The machine must hold its files before
 * ChooseEveryWay is called, because the answers come from it during the runs.
 */
#include "packages/package_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/normalize_path.h"
#include "selection_model.h"

namespace kiv {
namespace {

// Every output path starts with this value, so a run that writes its path when nothing is chosen
// no longer matches one that leaves it alone.
const std::wstring kUntouched = L"untouched";
const std::wstring kBesideExe = L"C:\\Apps\\Host\\KivPlatform.exe";

// Files by their exact path, each with its canonical form and version; every
// question is logged.
class MemoryMachine final : public ChoiceMachine {
 public:
  // With no canonical form given, a file is its own canonical form. Adding the same path again
  // replaces the earlier entry, including its version.
  void AddFile(const std::wstring& path, const std::wstring& version = L"", const std::wstring& canonical = L"") {
    files_[path] = {canonical.empty() ? path : canonical, version};
  }
  // The match is exact, so case and slash direction count: C:/p/A and C:\P\a are two files here
  // even though they normalise to one key. An empty result is how a missing file is reported.
  std::wstring CanonicalFile(const std::wstring& path) const override {
    lookedUp.push_back(path);
    const auto found = files_.find(path);
    return found == files_.end() ? std::wstring() : found->second.canonical;
  }
  // Logged apart from the canonical lookups, so a test can tell whether a version was read at all.
  // A file that is absent and a file added without a version both give an empty string.
  std::wstring FileVersion(const std::wstring& path) const override {
    versionsRead.push_back(path);
    const auto found = files_.find(path);
    return found == files_.end() ? std::wstring() : found->second.version;
  }

  // The logs are mutable because the overridden questions are const. They grow with every run over
  // the machine until someone clears them.
  mutable std::vector<std::wstring> lookedUp;
  mutable std::vector<std::wstring> versionsRead;

 private:
  struct File {
    std::wstring canonical;
    std::wstring version;
  };
  std::map<std::wstring, File> files_;
};

// Turns a trace into text so that two traces compare with one string equality and a mismatch
// prints both in full. Only the fields written here are compared, so a new trace field must be
// added here before a difference in it can be noticed.
std::wstring Describe(const SelectionTrace& trace) {
  std::wstring text = L"beside " + trace.besideExePath + (trace.besideExeExists ? L" exists" : L" missing") +
                      L"; reference '" + trace.referenceVersion +
                      (trace.referenceFromSources ? L"' from sources" : L"'") + L"; mask " +
                      std::to_wstring(trace.moduleMask) + L"\n";
  for (const SelectionTrace::Record& r : trace.records) {
    // The bool flags go through std::to_wstring as integers and so appear as 0 or 1.
    text += r.key + L" " + r.version + L" " + std::to_wstring(r.ownedModuleFlag) + L" covered " +
            std::to_wstring(r.componentsCovered) + L" comparable " + std::to_wstring(r.versionComparable) +
            L" not older " + std::to_wstring(r.notOlderThanReference) + L" qualifies " + std::to_wstring(r.qualifies) +
            L"\n";
  }
  return text + L"chosen " + trace.chosenKey;
}

// Combines two runs: the result and the logs come from the untraced choice, while the trace is
// filled by the traced one.
struct Outcome {
  bool chosen = false;
  std::wstring path = kUntouched;
  std::vector<std::wstring> lookedUp;      // by the untraced choice, in order
  std::vector<std::wstring> versionsRead;  // by the untraced choice
  SelectionTrace trace;
};

// The choice untraced and traced, and the map-based model, over one machine:
// all three must agree, on the trace too. Returns the untraced run with what
// it asked the machine.
Outcome ChooseEveryWay(const std::vector<PendingKivInfo>& records, const ChoiceInputs& inputs,
                       const MemoryMachine& machine) {
  Outcome untraced;
  // Clearing here keeps questions from an earlier use of the same machine out of this outcome.
  machine.lookedUp.clear();
  machine.versionsRead.clear();
  untraced.chosen = ChooseInstalledPlatform(records, inputs, machine, untraced.path);
  // The logs must be copied before the runs below, which ask the same machine and append to the
  // same vectors.
  untraced.lookedUp = machine.lookedUp;
  untraced.versionsRead = machine.versionsRead;

  std::wstring tracedPath = kUntouched;
  // The observer is given the outcome's own trace to fill, so the trace is complete only after the
  // traced run on the next line.
  SelectionTraceObserver observer(untraced.trace, inputs);
  EXPECT_EQ(ChooseInstalledPlatform(records, inputs, machine, tracedPath, &observer), untraced.chosen) << "traced";
  EXPECT_EQ(tracedPath, untraced.path) << "traced";

  std::wstring modelPath = kUntouched;
  SelectionTrace modelTrace;
  // The model gets a map built from the same records and the same machine, so a difference in the
  // result points to the selection logic and not to the input.
  EXPECT_EQ(model::SelectFromMap(model::MapOfRecords(records, machine), inputs, machine, modelPath, &modelTrace),
            untraced.chosen)
      << "model";
  EXPECT_EQ(modelPath, untraced.path) << "model";
  EXPECT_EQ(Describe(untraced.trace), Describe(modelTrace)) << "trace against the model's";
  return untraced;
}

// The default for sources lets a case leave the list out of its braces.
struct Entry {
  std::wstring key;  // also the executable's path, which exists
  std::wstring version;
  uint32_t mask;
  std::vector<std::wstring> sources = {};
};

// Fills the machine as a side effect, so it must run before the choice. Key and destination are
// the same string and each file is its own canonical form, which is why a chosen path can be
// compared directly with a key. The files get no version, since a package's version is taken from
// its record.
std::vector<PendingKivInfo> Records(const std::vector<Entry>& entries, MemoryMachine& machine) {
  std::vector<PendingKivInfo> records;
  for (const Entry& e : entries) {
    PendingKivInfo record;
    record.key = e.key;
    record.info.dstPath = e.key;
    record.info.desVersion = e.version;
    record.info.ownedModuleFlag = e.mask;
    record.info.srcPaths.insert(e.sources.begin(), e.sources.end());
    records.push_back(record);
    machine.AddFile(e.key);
  }
  return records;
}

// Adds the copy to the machine and sets besideExeExists together, so the inputs and the files
// agree. The given version becomes the reference that packages must reach.
ChoiceInputs BesideCopy(uint32_t moduleMask, const std::wstring& version, MemoryMachine& machine) {
  machine.AddFile(kBesideExe, version);
  ChoiceInputs inputs;
  inputs.moduleMask = moduleMask;
  inputs.besideExePath = kBesideExe;
  inputs.besideExeExists = true;
  return inputs;
}

// Gives a key only for records whose canonical path equals their key, as Records makes them.
// Elsewhere it gives the chosen path.
std::wstring ChosenKey(const Outcome& outcome) { return outcome.chosen ? outcome.path : L"<none>"; }

struct ChoiceCase {
  const char* name;
  std::vector<Entry> entries;  // in file order
  uint32_t moduleMask;
  std::wstring reference;      // the version of the copy beside the library
  std::wstring expected;       // a key, or <none>
};

TEST(ChooseInstalledPlatform, PicksTheNewestQualifyingKey) {
  const ChoiceCase cases[] = {
      {"newest qualifying wins",
       {{L"a", L"2.0", 0x3}, {L"b", L"2.5", 0x3}, {L"c", L"2.1", 0x3}}, 0x3, L"1.0", L"b"},
      {"a missing component disqualifies however new",
       {{L"a", L"2.0", 0x3}, {L"b", L"9.0", 0x1}}, 0x3, L"1.0", L"a"},
      {"more components than needed pass",
       {{L"a", L"2.0", 0x3}, {L"b", L"3.0", 0xF}}, 0x3, L"1.0", L"b"},
      {"no component covers the mask",
       {{L"a", L"2.0", 0x5}, {L"b", L"3.0", 0x3}}, 0x7, L"1.0", L"<none>"},
      {"mask 0 passes every record",
       {{L"a", L"2.0", 0x0}, {L"b", L"3.0", 0x0}, {L"c", L"2.5", 0x4}}, 0x0, L"1.0", L"b"},
      {"equal highest versions keep the first key, whatever the file order",
       {{L"pkg-b", L"3.0", 0x1}, {L"pkg-c", L"3", 0x1}, {L"pkg-a", L"3.0.0.0", 0x1}}, 0x1, L"1.0", L"pkg-a"},
      {"first key is by UTF-16 code unit, upper case first",
       {{L"b", L"3.0", 0x0}, {L"B", L"3.0", 0x0}}, 0x0, L"1.0", L"B"},
      {"all older than the reference",
       {{L"a", L"1.9", 0x0}, {L"b", L"1.99.9", 0x0}}, 0x0, L"2.0", L"<none>"},
      {"exactly the reference version qualifies",
       {{L"a", L"1.2", 0x0}, {L"b", L"1.1.9", 0x0}}, 0x0, L"1.2.0.0", L"a"},
      {"an uncomparable version is skipped, the others considered",
       {{L"a", L"9.x", 0x0}, {L"b", L"", 0x0}, {L"c", L"2.0", 0x0}, {L"d", L"1.5", 0x0}}, 0x0, L"1.0", L"c"},
      {"an uncomparable first record does not block a later best",
       {{L"a", L"99999", 0x0}, {L"b", L"1.0", 0x0}}, 0x0, L"1.0", L"b"},
      {"an uncomparable reference admits nothing",
       {{L"a", L"2.0", 0x0}}, 0x0, L"", L"<none>"},
      {"an empty history", {}, 0x0, L"1.0", L"<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh machine for each case keeps one case's files from existing in the next.
    MemoryMachine machine;
    const ChoiceInputs inputs = BesideCopy(c.moduleMask, c.reference, machine);
    EXPECT_EQ(ChosenKey(ChooseEveryWay(Records(c.entries, machine), inputs, machine)), c.expected);
  }
}

TEST(ChooseInstalledPlatform, TraceTellsWhyEachKeyWasTakenOrNot) {
  MemoryMachine machine;
  const ChoiceInputs inputs = BesideCopy(0x3, L"1.5", machine);
  // File order is not key order; the trace is in key order.
  const std::vector<PendingKivInfo> records =
      Records({{L"d", L"2.0", 0x7}, {L"b", L"bad", 0x3}, {L"a", L"3.0", 0x1}, {L"c", L"1.0", 0x3}}, machine);
  const Outcome outcome = ChooseEveryWay(records, inputs, machine);
  EXPECT_EQ(ChosenKey(outcome), L"d");
  const SelectionTrace& trace = outcome.trace;
  EXPECT_EQ(trace.chosenKey, L"d");
  EXPECT_EQ(trace.moduleMask, 0x3u);
  EXPECT_EQ(trace.referenceVersion, L"1.5");
  EXPECT_FALSE(trace.referenceFromSources);
  EXPECT_EQ(trace.besideExePath, kBesideExe);

  struct Expected {
    const wchar_t* key;
    const wchar_t* version;
    uint32_t mask;
    bool componentsCovered, versionComparable, notOlder, qualifies;
  };
  // The flags are worked out separately, so a record failing one check still shows the others.
  // With mask 0x3 and reference 1.5, a is new enough at 3.0 but lacks bit 0x2, b has no comparable
  // version and so cannot count as not older, and c at 1.0 is too old. Only d passes everything.
  const Expected expected[] = {
      {L"a", L"3.0", 0x1, false, true, true, false},
      {L"b", L"bad", 0x3, true, false, false, false},
      {L"c", L"1.0", 0x3, true, true, false, false},
      {L"d", L"2.0", 0x7, true, true, true, true},
  };
  // Stops the test on a wrong count, because the loop below indexes the four expected rows by the
  // trace's own size.
  ASSERT_EQ(trace.records.size(), 4u);
  for (size_t i = 0; i < trace.records.size(); ++i) {
    const auto& r = trace.records[i];
    SCOPED_TRACE(testing::Message() << "record " << i);
    EXPECT_EQ(r.key, expected[i].key);
    EXPECT_EQ(r.version, expected[i].version);
    EXPECT_EQ(r.ownedModuleFlag, expected[i].mask);
    EXPECT_EQ(r.componentsCovered, expected[i].componentsCovered);
    EXPECT_EQ(r.versionComparable, expected[i].versionComparable);
    EXPECT_EQ(r.notOlderThanReference, expected[i].notOlder);
    EXPECT_EQ(r.qualifies, expected[i].qualifies);
  }
}

// A key stands for its last record whose executable exists, and the choice
// looks up executables only as far as it has to: from the key with the
// newest qualifying record on, each key's records from the last back.
TEST(ChooseInstalledPlatform, LooksUpOnlyAsFarAsTheChoiceReaches) {
  struct Record {
    const wchar_t* path;  // the recorded destination; its key is its normalised form
    const wchar_t* version;
    uint32_t mask;
    // When false, the path is left out of the machine, so looking it up gives an empty canonical
    // form.
    bool exists;
  };
  struct Case {
    const char* name;
    std::vector<Record> records;  // in file order
    std::wstring expected;        // the chosen executable, or <none>
    // Compared in order and in full, so an extra, repeated or reordered lookup fails the case.
    std::vector<std::wstring> lookedUp;
    bool versionRead;  // the copy beside the library's version
  };
  // In the fallback case a's 3.0 leads, but its last record C:/a stands at 2.0. The 2.5 recorded
  // for b is newer than that, so b is looked up too; its last record is also 2.0, and on a tie the
  // first key a stays. The expected paths keep the recorded slashes, which shows which record of a
  // key was used.
  const Case cases[] = {
      {"the newest key settles it",
       {{L"C:\\a", L"3.0", 0x1, true}, {L"C:\\b", L"2.0", 0x1, true}, {L"C:\\c", L"2.5", 0x1, true}},
       L"C:\\a", {L"C:\\a"}, true},
      {"the newest record's executable is missing: the next key",
       {{L"C:\\a", L"2.0", 0x1, true}, {L"C:\\b", L"3.0", 0x1, false}},
       L"C:\\a", {L"C:\\b", L"C:\\a"}, true},
      {"a later record of the same key replaces a qualifying one",
       {{L"C:\\P\\a", L"3.0", 0x1, true}, {L"C:/p/A", L"2.0", 0x0, true}, {L"C:\\b", L"2.5", 0x1, true}},
       L"C:\\b", {L"C:/p/A", L"C:\\b"}, true},
      {"a later record whose executable is missing leaves the earlier one standing",
       {{L"C:\\P\\a", L"2.0", 0x1, true}, {L"C:\\P\\A", L"3.0", 0x1, false}, {L"C:\\b", L"2.5", 0x1, true}},
       L"C:\\b", {L"C:\\P\\A", L"C:\\P\\a", L"C:\\b"}, true},
      {"equal versions: the first key, and no look at the later one",
       {{L"C:\\b", L"2.5", 0x1, true}, {L"C:\\a", L"2.5.0.0", 0x1, true}},
       L"C:\\a", {L"C:\\a"}, true},
      {"a replaced newer record does not keep a later key ahead of an equal first key",
       {{L"C:\\b", L"3.0", 0x1, true}, {L"C:/b", L"2.5", 0x1, true}, {L"C:\\a", L"2.5", 0x1, true}},
       L"C:\\a", {L"C:/b", L"C:\\a"}, true},
      {"a later key that falls back to the best version does not displace the first key",
       {{L"C:\\a", L"3.0", 0x1, true},
        {L"C:\\b", L"2.5", 0x1, true},
        {L"C:/a", L"2.0", 0x1, true},
        {L"C:/b", L"2.0", 0x1, true}},
       L"C:/a", {L"C:/a", L"C:/b"}, true},
      {"no record covers the components: nothing is looked up, no version read",
       {{L"C:\\a", L"3.0", 0x0, true}}, L"<none>", {}, false},
      {"every record older than the copy beside: nothing is looked up",
       {{L"C:\\a", L"0.5", 0x1, true}}, L"<none>", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryMachine machine;
    const ChoiceInputs inputs = BesideCopy(0x1, L"1.0", machine);
    std::vector<PendingKivInfo> records;
    for (const Record& r : c.records) {
      PendingKivInfo record;
      // Normalising gives differently spelled records one key, while dstPath keeps the spelling
      // that the lookup has to use.
      record.key = NormalizePath(r.path);
      record.info.dstPath = r.path;
      record.info.desVersion = r.version;
      record.info.ownedModuleFlag = r.mask;
      records.push_back(record);
      if (r.exists) machine.AddFile(r.path);
    }
    const Outcome outcome = ChooseEveryWay(records, inputs, machine);
    EXPECT_EQ(ChosenKey(outcome), c.expected);
    EXPECT_EQ(outcome.lookedUp, c.lookedUp);
    // At most one version is read, and only that of the copy beside the library. No package file
    // is asked for its version.
    EXPECT_EQ(outcome.versionsRead,
              c.versionRead ? std::vector<std::wstring>{kBesideExe} : std::vector<std::wstring>{});
  }
}

// The chosen path is the machine's canonical form of the recorded spelling,
// not the key.
TEST(ChooseInstalledPlatform, HandsBackTheCanonicalFormOfTheRecordedSpelling) {
  MemoryMachine machine;
  const ChoiceInputs inputs = BesideCopy(0x0, L"1.0", machine);
  PendingKivInfo record;
  // The key is deliberately not a file on this machine, so a choice that looked up the key instead
  // of dstPath would find nothing.
  record.key = L"c:\\kiv\\pkg\\kivplatform.exe";
  record.info.dstPath = L"C:\\Kiv\\PKG~1\\KivPlatform.exe";
  record.info.desVersion = L"2.0";
  machine.AddFile(L"C:\\Kiv\\Pkg\\KivPlatform.exe");
  // The short spelling is a file whose canonical form is the long one, so the expected path can
  // only come from the machine's answer, not from copying dstPath.
  machine.AddFile(record.info.dstPath, L"", L"C:\\Kiv\\Pkg\\KivPlatform.exe");
  const Outcome outcome = ChooseEveryWay({record}, inputs, machine);
  EXPECT_TRUE(outcome.chosen);
  EXPECT_EQ(outcome.path, L"C:\\Kiv\\Pkg\\KivPlatform.exe");
  EXPECT_EQ(outcome.trace.chosenKey, record.key);
}

// Without a copy beside the library, the version of the first key (in key
// order) whose standing record lists its path among the sources is the
// reference; it admits packages of that version or newer, and only those.
TEST(ChooseInstalledPlatform, WithoutTheCopyBesideTheReferenceComesFromTheSources) {
  // The entries hold their sources in normalised form, while the inputs below carry the path as
  // spelled in kBesideExe.
  const std::wstring stored = NormalizePath(kBesideExe);
  struct Case {
    const char* name;
    std::vector<Entry> entries;  // in file order
    uint32_t moduleMask;
    const wchar_t* reference;    // nullptr: none
    std::wstring expected;
  };
  // In the last case the standing record of a is its later one, 2.5 without the source, so the
  // reference is b's 3.0. That makes a too old, and b qualifies at exactly its own version. In the
  // first case key order a, b, c makes b's 2.0 the reference although c is recorded first, and c
  // then wins with 3.0.
  const Case cases[] = {
      {"the first key listing it gives the version, not the first record",
       {{L"c", L"3.0", 0x0, {stored}}, {L"a", L"1.0", 0x0, {L"c:\\other\\kivplatform.exe"}},
        {L"b", L"2.0", 0x0, {L"c:\\x\\kivplatform.exe", stored}}},
       0x0, L"2.0", L"c"},
      {"a destination is no source",
       {{L"a", L"1.0", 0, {L"c:\\apps\\host\\kivplatform.exe.old"}}, {L"c:\\apps\\host\\kivplatform.exe", L"2.0", 0}},
       0x0, nullptr, L"<none>"},
      {"an empty history", {}, 0x0, nullptr, L"<none>"},
      // The record listing the source lacks the component, so only the
      // others can be chosen.
      {"an equal version qualifies",
       {{L"a", L"1.5", 0x1}, {L"b", L"2.0", 0x0, {stored}}, {L"c", L"2.0", 0x1}}, 0x1, L"2.0", L"c"},
      {"a newer version qualifies",
       {{L"a", L"1.5", 0x1}, {L"b", L"2.0", 0x0, {stored}}, {L"c", L"2.1", 0x1}}, 0x1, L"2.0", L"c"},
      {"an older version does not",
       {{L"a", L"1.9.9", 0x1}, {L"b", L"2.0", 0x0, {stored}}}, 0x1, L"2.0", L"<none>"},
      {"a key whose later record no longer lists it gives no reference",
       {{L"a", L"2.0", 0x0, {stored}}, {L"b", L"3.0", 0x0, {stored}}, {L"a", L"2.5", 0x0}}, 0x0, L"3.0", L"b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryMachine machine;
    // Built by hand instead of with BesideCopy, so the copy is not on the machine and
    // besideExeExists is not set.
    ChoiceInputs inputs;
    inputs.moduleMask = c.moduleMask;
    inputs.besideExePath = kBesideExe;
    const Outcome outcome = ChooseEveryWay(Records(c.entries, machine), inputs, machine);
    EXPECT_EQ(ChosenKey(outcome), c.expected);
    EXPECT_TRUE(outcome.versionsRead.empty()) << "the missing copy's version is never read";
    EXPECT_EQ(outcome.trace.referenceFromSources, c.reference != nullptr);
    // With no reference the trace must hold an empty version, the same string a missing value is
    // mapped to here.
    EXPECT_EQ(outcome.trace.referenceVersion, c.reference != nullptr ? c.reference : L"");
    if (c.reference == nullptr) {
      EXPECT_TRUE(outcome.trace.records.empty()) << "no reference, no package considered";
    }
  }
}

}  // namespace
}  // namespace kiv
