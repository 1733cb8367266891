#pragma once
// Choosing the installed platform package whose executable the library uses
// (packages/package_choice.h), on this machine: the history file read under
// the installation mutex, files looked up and versions read through Win32.

#include <string>
#include <vector>

#include "packages/kiv_info.h"
#include "packages/package_choice.h"

namespace kiv {

class InstallationLock;

// For the library at GetModuleFullPath(), with the machine's install history,
// under the installation mutex. On true platformPath holds the chosen
// package's executable (the canonical form of its recorded spelling,
// KivInfo::dstPath), which exists; on false it is untouched.
bool SelectInstalledPlatform(std::wstring& platformPath);

// The same for a library at moduleFullPath and the history file at
// historyFilePath (tools and tests); an empty historyFilePath means the
// machine's history file, whose directory is determined under the mutex.
// With a trace, the choice also reports every record it did not need.
bool SelectInstalledPlatformFor(const std::wstring& moduleFullPath, const std::wstring& historyFilePath,
                                std::wstring& platformPath, SelectionTrace* trace = nullptr);

// The same under a hold of the installation mutex that the caller keeps for
// a longer piece of work; the mutex is not taken again. Nothing is chosen
// when installation does not hold it.
bool SelectInstalledPlatformHeld(const InstallationLock& installation, const std::wstring& moduleFullPath,
                                 const std::wstring& historyFilePath, std::wstring& platformPath,
                                 SelectionTrace* trace = nullptr);

// The choice over records already read (ReadPendingKivInfo, with sources
// when the copy beside the library is missing) for a library at
// moduleFullPath, whose copy beside it the caller has looked up:
// besideCanonical is its canonical form, empty when it is missing. The module
// mask is examined now, each executable when the choice reaches it. Takes no
// mutex.
bool SelectInstalledPlatformFromRecords(const std::vector<PendingKivInfo>& records, const std::wstring& moduleFullPath,
                                        const std::wstring& besideCanonical, std::wstring& platformPath,
                                        SelectionTrace* trace = nullptr);

}  // namespace kiv
