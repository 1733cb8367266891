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
// program), or empty. A path that does not fit in MAX_PATH gives empty.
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

inline std::wstring IntToWString(int32_t value) { return DecimalText(value); }

}  // namespace kiv
