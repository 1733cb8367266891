#pragma once
// The version of an executable file, read from the fixed part of its version
// resource (the file version, dwFileVersionMS and dwFileVersionLS), as four
// decimal parts joined by a separator: "2.5.0.17" with L'.'. With the full
// stop this is the text form of packages/version.h.

#include <string>

namespace kiv {

// Empty for a missing or unreadable file and for a file without a version
// resource; CompareVersions rejects the empty text.
std::wstring GetFileVersionString(const std::wstring& path, wchar_t separator);

}  // namespace kiv
