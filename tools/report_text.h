#pragma once
// Small text pieces shared by kivctl's reports.

#include <cstdint>
#include <string>

namespace kiv {

// "0x65EF0"; with minDigits, zero-padded: Hex32(0x57, 8) is "0x00000057".
std::wstring Hex32(uint32_t value, int minDigits = 1);

// Text between double quotes, with control characters (below 0x20, and
// 0x7F) written as \xNN and a double quote as \", so that empty text, spaces
// at the ends and garbage decoded from a damaged file stay visible.
std::wstring Quoted(const std::wstring& text);

// ASCII text (field names of the decoders) as a wide string.
std::wstring WidenAscii(const char* text);

// ASCII letters folded to lower case, for comparing names the user typed.
std::wstring AsciiLower(std::wstring text);

// digits alone (no sign, prefix or space) in base 10 or 16, hexadecimal
// letters in either case, as a number no greater than limit (at most
// UINT32_MAX). False for empty text, another character or a larger number;
// value is then undefined.
bool ParseDigits(const std::wstring& digits, uint32_t base, uint64_t limit, uint64_t& value);

}  // namespace kiv
