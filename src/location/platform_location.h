#pragma once
// Deciding the platform executable: the local platform switch of the
// settings, then the use-Kiv file beside the library, then the installed
// packages, then the executable beside the library. What each operation
// leaves in the caller's string on failure is part of its contract, because
// the session names its objects after whatever the string holds.

#include <cstdint>
#include <string>

#include "base/path_helpers.h"
#include "packages/package_selection.h"

namespace kiv {

class IniDocument;
class InstallationLock;

// What one decision looked at, step by step, for tools that explain it. The
// decision is the same whether or not a trace is filled.
struct LocationTrace {
  enum class UseKivState {
    kNotLooked,    // the switch decided, or the library has no folder
    kNoFile,       // no file of that name, or a directory of that name
    kInUse,        // held by another process for the whole wait (base/file_read_state.h)
    kCannotOpen,   // useKivError tells why
    kNotDataFile,  // shorter than the magic number, or another magic number
    kTruncated,    // the data ends inside the stored path
    kDecoded,      // storedPath holds the decoded path
  };
  enum class Step { kNone, kLocalSwitch, kUseKivFile, kInstalledPackage, kBesideLibrary };

  int32_t localPlatformSwitch = 0;
  bool switchPresent = false;
  std::wstring switchText;  // the switch's value as written, when present
  std::wstring useKivFilePath;  // empty when the library has no folder
  UseKivState useKiv = UseKivState::kNotLooked;
  uint32_t useKivError = 0;          // the system's error for kInUse and kCannotOpen
  std::wstring storedPath;           // as decoded
  bool storedPathQualified = false;  // a fully qualified path without wildcards or NUL
  bool storedPathExists = false;
  std::wstring canonicalStoredPath;  // canonical form, or the full normal form when
                                     // missing; empty when not qualified
  size_t storedPathTooLong = 0;      // the length refused as too long, else 0
  bool selectionRun = false;
  SelectionTrace selection;     // filled when selectionRun
  bool selectionChose = false;
  std::wstring besideExePath;   // empty when not looked at or no library folder
  bool besideExeLooked = false;
  bool besideExeExists = false;
  size_t besideExeTooLong = 0;  // the length refused as too long, else 0
  Step decidedBy = Step::kNone;  // kNone: no existing executable was found
};

// Where the decision looks: the library's own full path, its settings and the
// install history file. DecidePlatformPath uses the library's module path,
// the process-wide settings and the machine's history file.
struct LocationInputs {
  std::wstring moduleFullPath;
  const IniDocument* settings = nullptr;
  // Empty: the machine's history file, whose directory is determined while
  // the installation mutex is held.
  std::wstring historyFilePath;
  // Optional; filled by the *For operations below.
  LocationTrace* trace = nullptr;
  // Optional: a hold of the installation mutex that the caller keeps across
  // the whole decision, which the selection then uses instead of taking the
  // mutex once more.
  const InstallationLock* installation = nullptr;
};

// Every path this decision hands over is in canonical form
// (base/canonical_path.h): the form the platform started by it reads back
// as its module path. A path that is not fully qualified is never handed
// over, so nothing is resolved against the current directory.
//
// True when platformPath now names an existing platform executable; on false
// it holds whatever the steps left (possibly its earlier value).
//
// DecidePlatformPath decides for the library itself, with its process-wide
// settings. With reportText it also appends the report of that decision
// (location/location_report.h), as kivctl explain prints it except what only
// a second reading of the history finds (historyReaderLines, and a history
// file that is no data file): only kivctl reads it twice. Without it nothing
// more is read or built than the decision needs (location_report_library.cpp).
bool DecidePlatformPath(std::wstring& platformPath, std::wstring* reportText = nullptr);
bool DecidePlatformPathFor(const LocationInputs& inputs, std::wstring& platformPath);

// Use-Kiv file, installed packages, executable beside the library. On false
// platformPath holds the stored path in full normal form
// (FullNormalPath) if the use-Kiv file was decoded and its path is fully
// qualified, otherwise it is unchanged.
bool LocatePlatformFor(const LocationInputs& inputs, std::wstring& platformPath);
// For the library itself; the settings are not consulted, so not loaded.
inline bool LocatePlatform(std::wstring& platformPath) {
  LocationInputs inputs;
  inputs.moduleFullPath = GetModuleFullPath();
  return LocatePlatformFor(inputs, platformPath);
}

// True when the use-Kiv file beside the library yields a path that exists;
// platformPath then holds its canonical form. When the path is fully
// qualified but missing, platformPath receives its full normal form; a path
// that is not fully qualified, holds a wildcard or a NUL leaves platformPath
// unchanged.
bool ReadStoredPlatformPathFor(const std::wstring& moduleFullPath, std::wstring& platformPath,
                               LocationTrace* trace = nullptr);
inline bool ReadStoredPlatformPath(std::wstring& platformPath) {
  return ReadStoredPlatformPathFor(GetModuleFullPath(), platformPath);
}

}  // namespace kiv
