#pragma once
// Module and path helpers. Directory strings end with their separator, so a
// file path is a directory followed directly by a file name. Both '\' and
// '/' separate; when both occur the one nearer the end decides.

#include <cstdint>
#include <string>

#include "base/decimal_text.h"

namespace kiv {

// Stored as the thread's last-error code when a directory is asked of a path
// without any separator.
constexpr uint32_t PATH_ERROR_NO_SEPARATOR = 20100001;  // 0x132B3A1

// Full path of the module that contains this code (the DLL, not the host
// program), of any length the system reports, or empty.
std::wstring GetModuleFullPath();
// GetParentDir(GetModuleFullPath()); empty without touching the last error
// when the module path is empty.
std::wstring GetModuleDir();

// The path up to and including its last separator; a trailing separator is
// kept. Null or empty: empty, last error untouched. No separator: empty,
// last error PATH_ERROR_NO_SEPARATOR.
std::wstring GetDirOfPath(const wchar_t* path);
// GetDirOfPath after one trailing separator has been dropped.
std::wstring GetParentDir(const wchar_t* path);

// True when the path names an existing file that is not a directory, by the
// file's attributes. '*' and '?' are no wildcards here: a path holding one
// (outside a leading "\\?\") names no file. The path is not made full, so a
// relative one is taken against the current directory. A path with a NUL
// inside names no file (the text before the NUL is not tested in its place).
bool IsExistingFile(const std::wstring& path);
// The same; null or empty names no file. Inline, as IntToWString: the
// library calls neither, and a function defined in its object file is linked
// into the DLL whether it is called or not.
inline bool IsExistingFile(const wchar_t* path) {
  return path != nullptr && path[0] != L'\0' && IsExistingFile(std::wstring(path));
}

// The spelling of path to hand to the Win32 file calls (attributes, open):
// the path itself when it is shorter than MAX_PATH, not fully qualified or
// already behind the long-path prefix; otherwise its full form
// (GetFullPathNameW) behind the prefix (LongPathForm), which the calls take
// up to kLongestSystemPath characters. Empty, with the last error
// ERROR_FILENAME_EXCED_RANGE, for a path longer than that, which is never
// handed to the system.
std::wstring PathForFileCalls(const std::wstring& path);

// GetFullPathNameW into a buffer that grows to the length it asks for;
// empty when the call fails.
std::wstring FullPathName(const std::wstring& path);

// The folder a program started from programPath (a full normal path) works
// in: the program's own folder (GetDirOfPath) when it fits a current
// directory, that is, with its separator in fewer than MAX_PATH - 1
// characters; else the short (8.3) form of that folder when the volume has
// one that fits; else the system folder (GetSystemDirectoryW), where nobody
// but an administrator can plant a file. Some systems fail the start, and
// one (Wine) corrupts the starter's heap, when the folder passed is longer.
std::wstring WorkingFolderForProgram(const std::wstring& programPath);

inline std::wstring IntToWString(int32_t value) { return DecimalText(value); }

}  // namespace kiv
