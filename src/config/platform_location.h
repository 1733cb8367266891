#pragma once
// Deciding the platform executable: the local platform switch of the
// settings, then the use-Kiv file beside the library, then the installed
// packages, then the executable beside the library. What each operation
// leaves in the caller's string on failure is part of its contract, because
// the session names its objects after whatever the string holds.

#include <string>

namespace kiv {

class IniDocument;

// Where the decision looks: the library's own full path, its settings and the
// install history file. The plain operations below use the library's module
// path, the process-wide settings and the machine's history file.
struct LocationInputs {
  std::wstring moduleFullPath;
  const IniDocument* settings = nullptr;
  std::wstring historyFilePath;
};

// True when platformPath now names an existing platform executable; on false
// it holds whatever the steps left (possibly its earlier value).
bool DecidePlatformPath(std::wstring& platformPath);
bool DecidePlatformPathFor(const LocationInputs& inputs, std::wstring& platformPath);

// Use-Kiv file, installed packages, executable beside the library. On false
// platformPath holds the stored path if the use-Kiv file was decoded,
// otherwise it is unchanged.
bool LocatePlatform(std::wstring& platformPath);
bool LocatePlatformFor(const LocationInputs& inputs, std::wstring& platformPath);

// True when the use-Kiv file beside the library yields a path that exists.
// platformPath receives the decoded path before the existence test.
bool ReadStoredPlatformPath(std::wstring& platformPath);
bool ReadStoredPlatformPathFor(const std::wstring& moduleFullPath, std::wstring& platformPath);

}  // namespace kiv
