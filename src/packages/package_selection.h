#pragma once
// Choosing the installed platform package whose executable the library uses:
// the newest package that is not older than the copy beside the library and
// carries every optional component found beside it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_read_state.h"
#include "packages/kiv_info.h"

namespace kiv {

// What the choice looked at, for tools that explain it. Filled only when the
// caller passes one.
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
  std::vector<Record> records;
  std::wstring chosenKey;          // empty when none was chosen
  bool chosenExists = false;
};

// True when some record lists NormalizePath(exePath) among its sources;
// version then receives that record's desVersion, else it is untouched.
bool FindVersionBySource(const KivInfoMap& kivMap, const std::wstring& exePath, std::wstring& version);

// The best qualifying record for the module mask and the reference version,
// or kivMap.end(). Needs no file system; the existence check of the chosen
// executable is the caller's.
KivInfoMap::const_iterator ChooseInstalledPackage(const KivInfoMap& kivMap, uint32_t moduleMask,
                                                  const std::wstring& referenceVersion,
                                                  SelectionTrace* trace = nullptr);

// For the library at GetModuleFullPath(), with the machine's install history,
// under the installation mutex. On true platformPath holds the chosen
// package's executable (the canonical form of its recorded spelling,
// KivInfo::dstPath), which exists; on false it is untouched.
bool SelectInstalledPlatform(std::wstring& platformPath);

// The same for a library at moduleFullPath and the history file at
// historyFilePath (tools and tests); an empty historyFilePath means the
// machine's history file, whose directory is determined under the mutex.
bool SelectInstalledPlatformFor(const std::wstring& moduleFullPath, const std::wstring& historyFilePath,
                                std::wstring& platformPath, SelectionTrace* trace = nullptr);

// The selection over packages already read into kivMap, for a library at
// moduleFullPath: the module mask and the executable beside the library are
// examined now, and the chosen executable must still exist. Takes no mutex;
// the two forms above call it while they hold the installation mutex.
bool SelectInstalledPlatformFromMap(const KivInfoMap& kivMap, const std::wstring& moduleFullPath,
                                    std::wstring& platformPath, SelectionTrace* trace = nullptr);

}  // namespace kiv
