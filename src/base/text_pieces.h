#pragma once
// Pieces of report text (the decision's report, kivctl's reports), for code
// that may end up in the DLL. Each one appends to the caller's text instead
// of returning a string of its own, since a temporary per piece costs code,
// and report literals are ASCII passed narrow, at half the size of their
// wide spelling.

#include <cstdarg>
#include <cstdint>
#include <string>

namespace kiv {

// ASCII text (field names, report literals) widened unit by unit; a null
// pointer appends nothing.
void AppendAscii(std::wstring& text, const char* ascii);

// "0x65EF0"; with minDigits, zero-padded: 0x57 with 8 gives "0x00000057".
void AppendHex32(std::wstring& text, uint32_t value, int minDigits = 1);

// The value between double quotes, with control characters (below 0x20,
// and 0x7F) written as \xNN and a double quote as \", so that empty text,
// spaces at the ends and garbage decoded from a damaged file stay visible.
void AppendQuoted(std::wstring& text, const std::wstring& value);

// format, ASCII, with each directive replaced by the next argument: %s an
// ASCII const char* (AppendAscii), %q a const std::wstring* (AppendQuoted),
// %w a const std::wstring* as it is, %d an int32_t and %u a uint32_t in
// decimal, %x a uint32_t in hexadecimal (AppendHex32), %e a uint32_t Windows
// error number with its name (AppendWindowsError), %% a '%'. One digit
// N between '%' and 'u' or 'x' pads with zeros to N digits ("%2u", "%8x").
// One call in place of a run of pieces keeps the code of a long report
// small.
void AppendFormat(std::wstring& text, const char* format, ...);
void AppendFormatV(std::wstring& text, const char* format, va_list args);

}  // namespace kiv
