#pragma once
// Version texts of installed packages and of platform executables.
//
//   version  part ( "." part ){0,3}      one to four parts
//   part     decimal digits, 1 to 5 of them, value 0 to 65535
//
// Only the ASCII digits 0-9 and the full stop appear: no sign, space,
// empty part, leading or trailing dot. Leading zeros are allowed within the
// five digits ("007" is 7). The bound of 65535 is the range of one part of
// the version resource of an executable, whose four parts GetFileVersionString
// joins with dots, so every version read from a file is valid here.
//
// Parts compare as numbers from the left; a missing part counts as 0, so
// "1.2" equals "1.2.0.0" and "2" is newer than "1.65535.65535.65535".

#include <cstdint>
#include <string>

namespace kiv {

constexpr int kMaxVersionParts = 4;
constexpr int kMaxVersionPartDigits = 5;
constexpr uint32_t kMaxVersionPartValue = 65535;

// False, with result untouched, when a or b is not a valid version. True
// otherwise, with result -1, 0 or 1 as a is older than, equal to or newer
// than b.
bool CompareVersions(const std::wstring& a, const std::wstring& b, int32_t& result);

// The version as one number that orders as CompareVersions does (the four
// parts, a missing one 0, 16 bits each from the most significant), for
// comparing one version with many. False, with number untouched, when text
// is not a valid version.
bool VersionNumber(const std::wstring& text, uint64_t& number);

}  // namespace kiv
