/*
 * Puts copies of the probe DLL into folders whose path length a test chooses, and compares paths
 * without regard to spelling. CopyProbeInto creates the folder, copies the built probe there and
 * returns the path without the long-path prefix, so a caller that loads a long path has to add the
 * prefix again. The folder builders only compute strings and touch no disk.
 */
#include "probe_copy.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/module_path.h"
#include "base/path_helpers.h"

namespace kiv::test {

const wchar_t kLongPathPrefix[] = L"\\\\?\\";

namespace {

// A path shorter than four characters compares unequal and comes back unchanged.
std::wstring WithoutLongPathPrefix(const std::wstring& path) {
  return path.compare(0, 4, kLongPathPrefix) == 0 ? path.substr(4) : path;
}

// The long form of a path, so that a short 8.3 spelling of the temporary
// folder cannot make equal paths differ.
std::wstring LongPath(const std::wstring& path) {
  // Any prefix is removed before one is added, so it never appears twice.
  const std::wstring prefixed = kLongPathPrefix + WithoutLongPathPrefix(path);
  std::vector<wchar_t> buffer(32768);
  const DWORD length = ::GetLongPathNameW(prefixed.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // The call returns 0 on failure, for instance for a missing file, and the needed size when the
  // buffer is too small. Either way the path is used as given.
  if (length == 0 || length >= buffer.size()) return WithoutLongPathPrefix(path);
  return WithoutLongPathPrefix(std::wstring(buffer.data(), length));
}

std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

}  // namespace

std::filesystem::path BuiltProbe() {
  return GetDirOfPath(GetModulePath(nullptr).c_str()) + Widen(KIV_MODULE_PROBE_FILE);
}

// Expects a path that starts with a drive. In \\?\C:\a the root's backslash has index 6, so the
// search for separators starts at 7.
void CreateFolders(const std::wstring& folder) {
  // The "\\?\" form takes backslashes only.
  std::wstring prefixed = kLongPathPrefix + folder;
  std::replace(prefixed.begin(), prefixed.end(), L'/', L'\\');
  // Every separator after the drive ends a folder that may be missing.
  for (size_t separator = prefixed.find(L'\\', 7); separator != std::wstring::npos;
       separator = prefixed.find(L'\\', separator + 1)) {
    ::CreateDirectoryW(prefixed.substr(0, separator).c_str(), nullptr);
  }
  ::CreateDirectoryW(prefixed.c_str(), nullptr);
  // The results of the calls above are ignored, because they also fail for folders that already
  // exist. Only what stands at the full path now decides.
  const DWORD attributes = ::GetFileAttributesW(prefixed.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw std::runtime_error("cannot create a folder: error " + std::to_string(::GetLastError()));
  }
}

std::wstring CopyProbeInto(const std::wstring& folder, const std::wstring& fileName) {
  CreateFolders(folder);
  std::wstring copy = folder + L"\\" + fileName;
  std::replace(copy.begin(), copy.end(), L'/', L'\\');
  // TRUE makes the copy fail when the file exists, so a name can be used once per folder.
  if (!::CopyFileW(BuiltProbe().wstring().c_str(), (kLongPathPrefix + copy).c_str(), TRUE)) {
    throw std::runtime_error("cannot copy the probe: error " + std::to_string(::GetLastError()));
  }
  return copy;
}

std::wstring CopyProbeInto(const std::wstring& folder) { return CopyProbeInto(folder, Widen(KIV_MODULE_PROBE_FILE)); }

std::wstring FolderForPathLength(const std::wstring& base, size_t nameLength, size_t pathLength) {
  std::wstring folder = base + L"n";
  // Each component takes its separator; the last one is what is left.
  const size_t wanted = pathLength - nameLength - 1;
  // Room for a separator and one more character is required; without this check the unsigned
  // subtractions below could wrap around.
  if (folder.size() + 2 > wanted) throw std::runtime_error("the base folder is too long for that length");
  while (wanted - folder.size() > 101) folder += L"\\" + std::wstring(100, L'p');
  // With a folder of 31 characters, a name of 20 and a path of 259, wanted is 238: two steps of
  // 101 reach 233, and a separator with four letters fills the rest.
  if (wanted - folder.size() >= 2) folder += L"\\" + std::wstring(wanted - folder.size() - 1, L'q');
  // A single character left over cannot hold a separator and a name, so it lengthens the last
  // component.
  folder.append(wanted - folder.size(), L'r');
  return folder;
}

std::wstring FolderLongerThanMaxPath(const std::wstring& base) {
  std::wstring folder = base + L"long";
  while (folder.size() <= MAX_PATH + 40) folder += L"\\" + std::wstring(40, L'd');
  return folder;
}

ProbeModuleFullPathFunction ProbeFunctionOf(HMODULE probe) {
  return reinterpret_cast<ProbeModuleFullPathFunction>(
      reinterpret_cast<void*>(::GetProcAddress(probe, "ProbeModuleFullPath")));
}

std::wstring ProcessImagePath() {
  std::vector<wchar_t> buffer(32768);
  // Goes in as the buffer's size and comes back as the number of characters without the NUL.
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!::QueryFullProcessImageNameW(::GetCurrentProcess(), 0, buffer.data(), &length)) return std::wstring();
  return std::wstring(buffer.data(), length);
}

bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b) {
  const std::wstring longA = LongPath(a), longB = LongPath(b);
  // Ordinal comparison does not depend on the user's locale; -1 means that each string ends at its
  // NUL.
  return ::CompareStringOrdinal(longA.c_str(), -1, longB.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace kiv::test
