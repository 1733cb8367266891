#pragma once
// Decimal text of an integer, written by hand: the C++ runtime's number
// formatting (std::to_wstring and the printf family it calls) links the
// static runtime's whole printf, with floating-point conversion, into every
// binary that uses it, the DLL included.

#include <cstdint>
#include <string>

namespace kiv {

// The value in decimal digits, with a leading '-' when negative and no
// padding, as std::to_wstring writes it; covers the whole int64_t range.
std::wstring DecimalText(int64_t value);

}  // namespace kiv
