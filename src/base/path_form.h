#pragma once
// Rules on the spelling of a path, decided on the text alone (no file is
// touched). A path taken from a data file is used only when it is fully
// qualified: a relative one would be resolved against whatever the current
// directory of the application happens to be, so a program planted there
// would be taken for the platform.

#include <cstddef>
#include <string>

namespace kiv {

// The longest path the system's file calls take, in UTF-16 units, the
// long-path prefix included. Longer text is never handed to them: the calls
// keep a path's length in 16 bits of bytes, and some systems read a longer
// one as its remainder (a 65,539-character path as its first few units) or
// crash on it.
constexpr size_t kLongestSystemPath = 32767;

// True for a drive path "X:\..." (or "X:/..."), a UNC path "\\server\share\..."
// with a server and a share, and those two behind the long-path prefix
// ("\\?\X:\...", "\\?\UNC\server\share\..."). False for everything else:
// relative and drive-relative paths ("a\b", "\a", "X:a"), device paths
// ("\\.\..."), other prefixed forms, and any text with a NUL inside.
bool IsFullyQualifiedPath(const std::wstring& path);

// True when the path holds '*' or '?' anywhere but in a leading "\\?\"; such
// a path names no single file.
bool HasWildcard(const std::wstring& path);

// IsFullyQualifiedPath and no wildcard: the only paths read from a data file
// that are ever looked up. Any other one counts as missing.
bool IsFullyQualifiedFilePath(const std::wstring& path);

// The path without its long-path prefix: "\\?\X:\..." gives "X:\...",
// "\\?\UNC\server\share\..." gives "\\server\share\...". Any other path is
// returned unchanged.
std::wstring StripLongPathPrefix(const std::wstring& path);

// The long-path form of a full normal path (FullNormalPath,
// base/canonical_path.h), which lifts the MAX_PATH limit of the Win32 file
// calls: "X:\..." gives "\\?\X:\...", "\\server\share\..." gives
// "\\?\UNC\server\share\...". A path shorter than MAX_PATH (260), one
// already in that form and one that is neither is returned unchanged, so
// every path that worked without the prefix reaches the system as before.
// The prefix also turns off the system's own normalisation, which is why
// the path must be full and normal already.
std::wstring LongPathForm(const std::wstring& fullPath);

}  // namespace kiv
