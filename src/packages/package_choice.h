#pragma once
// The choice among the installed platform packages: one rule for the
// library's decision, its trace and "kivctl explain", over the history's
// records in file order (ReadPendingKivInfo), asking the machine only as far
// as the choice reaches. Needs no Win32: the library passes a machine that
// asks Windows, tests and the fuzz target one that answers from memory.
//
// The rule is the one the map of the history (ReadKivInfoFile) gives:
//  - a key stands for its last record whose executable exists; a key with no
//    such record is not installed;
//  - the reference version is the file version of the copy beside the
//    library when it exists, else the recorded version of the first key (in
//    key order) whose record lists that copy among its sources; with neither
//    nothing is chosen;
//  - a key qualifies when its record carries every component of the module
//    mask and its version is valid and not older than the reference;
//  - of the qualifying keys the newest version wins, of equal versions
//    ("2.5" and "2.5.0.0") the first key.
// Keys are tried from the newest version any of their qualifying records
// offers, and only until no key left can beat the best so far; within a key
// the records are looked up from the last one back to the first that exists.

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_read_state.h"
#include "packages/kiv_info.h"

namespace kiv {

// What the choice asks of the machine.
class ChoiceMachine {
 public:
  // The canonical form of path when it names an existing file
  // (CanonicalFilePath), else empty.
  virtual std::wstring CanonicalFile(const std::wstring& path) const = 0;
  // The file version of the executable at path (GetFileVersionString with
  // '.'); empty when it has none.
  virtual std::wstring FileVersion(const std::wstring& path) const = 0;

 protected:
  ~ChoiceMachine() = default;
};

struct ChoiceInputs {
  uint32_t moduleMask = 0;      // the components beside the library
  std::wstring besideExePath;   // the copy beside the library: canonical when it exists,
                                // else as formed from the library's folder
  bool besideExeExists = false;
};

// Why one key's record was taken or not.
struct RecordVerdict {
  bool componentsCovered = false;
  bool versionComparable = false;  // its version and the reference are both valid
  bool notOlderThanReference = false;
  bool qualifies = false;
};

// Told what the choice found, for a trace or a report. The choice is the same
// with or without one; with one, the keys the choice did not need are looked
// up after it, for the report only.
class ChoiceObserver {
 public:
  // The reference version: the file version of the copy beside the library
  // (empty when it has none) or, fromSources, the version recorded for it.
  // Not called when there is none; nothing more is then reported.
  virtual void Reference(const std::wstring& version, bool fromSources) = 0;
  // Every installed key with its standing record, in ascending key order.
  virtual void Record(const std::wstring& key, const KivInfo& info, const RecordVerdict& verdict) = 0;
  // The chosen key, last; not called when nothing is chosen.
  virtual void Chosen(const std::wstring& key) = 0;

 protected:
  ~ChoiceObserver() = default;
};

// True when a package is chosen: platformPath then holds the machine's
// canonical form of the chosen record's destination, which existed when it
// was looked up. On false platformPath is untouched.
bool ChooseInstalledPlatform(const std::vector<PendingKivInfo>& records, const ChoiceInputs& inputs,
                             const ChoiceMachine& machine, std::wstring& platformPath,
                             ChoiceObserver* observer = nullptr);

// What the choice looked at, for tools that explain it.
struct SelectionTrace {
  std::wstring historyFilePath;
  FileReadOutcome historyRead;     // how reading the history file ended
  std::wstring besideExePath;      // the platform executable beside the library, canonical when it exists
  bool besideExeExists = false;
  size_t besideExeTooLong = 0;     // its length when refused as too long (base/canonical_path.h)
  std::wstring referenceVersion;   // empty when there is none
  bool referenceFromSources = false;
  uint32_t moduleMask = 0;
  struct Record {
    std::wstring key;
    std::wstring version;
    uint32_t ownedModuleFlag = 0;
    bool componentsCovered = false;
    bool versionComparable = false;
    bool notOlderThanReference = false;
    bool qualifies = false;
  };
  std::vector<Record> records;     // in key order
  std::wstring chosenKey;          // empty when none was chosen
};

// Fills a SelectionTrace from what the choice reports. Construction sets the
// inputs and clears the rest; historyFilePath, historyRead and
// besideExeTooLong are left to the caller, who reads the file and looks up
// the copy beside the library.
class SelectionTraceObserver final : public ChoiceObserver {
 public:
  SelectionTraceObserver(SelectionTrace& trace, const ChoiceInputs& inputs);

  void Reference(const std::wstring& version, bool fromSources) override;
  void Record(const std::wstring& key, const KivInfo& info, const RecordVerdict& verdict) override;
  void Chosen(const std::wstring& key) override;

 private:
  SelectionTrace& trace_;
};

}  // namespace kiv
