#pragma once
// What the module tests of base share: copies of kiv_module_probe loaded
// from folders of the test's choosing, and independent spellings of the
// paths the module helpers report.

#include <windows.h>

#include <filesystem>
#include <string>

#include "base/module_probe/module_probe.h"

namespace kiv::test {

// "\\?\": before a full path, lifts the MAX_PATH limit of the Win32 calls.
extern const wchar_t kLongPathPrefix[];

// The probe built beside the test program, KIV_MODULE_PROBE_FILE.
std::filesystem::path BuiltProbe();

// A folder below base (which ends with a separator) whose path is longer
// than MAX_PATH.
std::wstring FolderLongerThanMaxPath(const std::wstring& base);

// A folder below base (which ends with a separator) in which a file whose
// name has nameLength characters has a full path of exactly pathLength
// characters; its components are at most 100 characters long.
std::wstring FolderForPathLength(const std::wstring& base, size_t nameLength, size_t pathLength);

// Creates folder and its missing parents through the kLongPathPrefix form,
// so folder may be longer than MAX_PATH. Throws std::runtime_error on
// failure.
void CreateFolders(const std::wstring& folder);

// Copies the built probe into folder, creating the folder's missing parts,
// and returns the copy's path. Both work on the kLongPathPrefix form, so
// folder may be longer than MAX_PATH. Throws std::runtime_error on failure.
std::wstring CopyProbeInto(const std::wstring& folder);
// The same under another file name.
std::wstring CopyProbeInto(const std::wstring& folder, const std::wstring& fileName);

// The probe's export, or null.
ProbeModuleFullPathFunction ProbeFunctionOf(HMODULE probe);

// The program file of this process as the process's image name gives it,
// without the module list that the module helpers read.
std::wstring ProcessImagePath();

// True when a and b name the same file: equal in their long forms without
// kLongPathPrefix, ignoring letter case.
bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b);

}  // namespace kiv::test
