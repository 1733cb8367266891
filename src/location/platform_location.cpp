#include "location/platform_location.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "base/canonical_path.h"
#include "base/file_reader.h"
#include "base/path_helpers.h"
#include "config/fixed_names.h"
#include "config/ini_document.h"
#include "config/use_kiv_file.h"
#include "packages/package_selection.h"

namespace kiv {
namespace {

// The file named fileName beside the library, or empty when the library's
// directory is unknown: a bare file name would name a file in the current
// directory, which is not beside the library.
std::wstring BesideLibrary(const std::wstring& moduleFullPath, const std::wstring& fileName) {
  const std::wstring libraryDir = GetParentDir(moduleFullPath.c_str());
  if (libraryDir.empty()) return std::wstring();
  return libraryDir + fileName;
}

// The executable beside the library, recorded in trace when there is one.
bool FindBesideLibrary(const LocationInputs& inputs, std::wstring& platformPath, LocationTrace::Step step) {
  const std::wstring besideExePath = BesideLibrary(inputs.moduleFullPath, GetPlatformExeName());
  size_t tooLong = 0;
  const std::wstring canonical = CanonicalFilePath(besideExePath, &tooLong);
  const bool exists = !canonical.empty();
  if (inputs.trace != nullptr) {
    inputs.trace->besideExeLooked = true;
    inputs.trace->besideExePath = exists ? canonical : besideExePath;
    inputs.trace->besideExeExists = exists;
    inputs.trace->besideExeTooLong = tooLong;
    if (exists) inputs.trace->decidedBy = step;
  }
  if (!exists) return false;
  platformPath = canonical;
  return true;
}

}  // namespace

bool DecidePlatformPathFor(const LocationInputs& inputs, std::wstring& platformPath) {
  // The settings' GetInt with a default of 0, with the text kept for the
  // trace.
  const std::wstring* const switchText =
      inputs.settings ? inputs.settings->FindValue(kLocalPlatformSection, kLocalPlatformKey) : nullptr;
  const int32_t localPlatform = switchText != nullptr ? ParseDecimalInt32(*switchText) : 0;
  if (inputs.trace != nullptr) {
    inputs.trace->localPlatformSwitch = localPlatform;
    inputs.trace->switchPresent = switchText != nullptr;
    if (switchText != nullptr) inputs.trace->switchText = *switchText;
  }
  if (localPlatform == 0) return LocatePlatformFor(inputs, platformPath);

  return FindBesideLibrary(inputs, platformPath, LocationTrace::Step::kLocalSwitch);
}

bool LocatePlatformFor(const LocationInputs& inputs, std::wstring& platformPath) {
  LocationTrace* const trace = inputs.trace;
  if (ReadStoredPlatformPathFor(inputs.moduleFullPath, platformPath, trace)) {
    if (trace != nullptr) trace->decidedBy = LocationTrace::Step::kUseKivFile;
    return true;
  }
  if (trace != nullptr) trace->selectionRun = true;
  SelectionTrace* const selection = trace != nullptr ? &trace->selection : nullptr;
  if (inputs.installation != nullptr
          ? SelectInstalledPlatformHeld(*inputs.installation, inputs.moduleFullPath, inputs.historyFilePath,
                                        platformPath, selection)
          : SelectInstalledPlatformFor(inputs.moduleFullPath, inputs.historyFilePath, platformPath, selection)) {
    if (trace != nullptr) {
      trace->selectionChose = true;
      trace->decidedBy = LocationTrace::Step::kInstalledPackage;
    }
    return true;
  }

  return FindBesideLibrary(inputs, platformPath, LocationTrace::Step::kBesideLibrary);
}

bool ReadStoredPlatformPathFor(const std::wstring& moduleFullPath, std::wstring& platformPath,
                               LocationTrace* trace) {
  using UseKivState = LocationTrace::UseKivState;
  auto note = [trace](UseKivState state) {
    if (trace != nullptr) trace->useKiv = state;
  };
  const std::wstring useKivFilePath = BesideLibrary(moduleFullPath, GetUseKivFileName());
  if (trace != nullptr) trace->useKivFilePath = useKivFilePath;
  if (useKivFilePath.empty()) return false;
  if (!IsExistingFile(useKivFilePath)) {
    note(UseKivState::kNoFile);
    return false;
  }

  // Opened by its wide path: a folder name outside the ANSI code page has
  // no narrow spelling that opens it.
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(useKivFilePath, bytes, DATA_FILE_READ_LIMIT)) {
    const FileReadOutcome outcome = ReadFailureOutcome(::GetLastError());
    // Gone between the look and the open: as if it had not been there.
    note(outcome.state == FileReadState::kMissing ? UseKivState::kNoFile
         : outcome.state == FileReadState::kInUse ? UseKivState::kInUse
                                                  : UseKivState::kCannotOpen);
    if (trace != nullptr) trace->useKivError = outcome.error;
    return false;
  }

  std::string storedPath;
  const DataFileResult decoded =
      DecodeUseKivFile(bytes.data(), static_cast<uint32_t>(bytes.size()), storedPath);
  if (decoded != DataFileResult::kComplete) {
    note(decoded == DataFileResult::kNotDataFile ? UseKivState::kNotDataFile : UseKivState::kTruncated);
    return false;
  }
  // A relative path would be resolved against the application's current
  // directory, and a NUL would cut the path the platform is started by; such
  // a path counts as missing and is not handed on.
  const std::wstring decodedPath = AnsiToWide(storedPath);
  size_t tooLong = 0;
  const std::wstring fullPath = FullNormalPath(decodedPath, &tooLong);
  const std::wstring canonical = fullPath.empty() ? std::wstring() : CanonicalFilePath(fullPath, &tooLong);
  if (trace != nullptr) {
    trace->storedPathTooLong = tooLong;
    trace->useKiv = UseKivState::kDecoded;
    trace->storedPath = decodedPath;
    trace->storedPathQualified = !fullPath.empty() || tooLong != 0;
    trace->storedPathExists = !canonical.empty();
    trace->canonicalStoredPath = canonical.empty() ? fullPath : canonical;
  }
  if (!fullPath.empty()) platformPath = canonical.empty() ? fullPath : canonical;
  return !canonical.empty();
}

}  // namespace kiv
