#pragma once
// The result codes the library itself produces (include/kivclient.h), and
// the reading of a code as the user types it.

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct ResultCodeInfo {
  uint32_t code;
  std::wstring name;
  std::wstring meaning;
};

const std::vector<ResultCodeInfo>& LibraryResultCodes();

// Null when code is not one of the library's own.
const ResultCodeInfo* FindResultCode(uint32_t code);

// "0x" with 1 to 8 hexadecimal digits; decimal 0 to 4294967295 or, with a
// minus sign, down to -2147483648 (the signed reading of the same 32 bits);
// or a name of LibraryResultCodes (ASCII letter case ignored). False for
// anything else.
bool ParseResultCode(const std::wstring& text, uint32_t& code);

// What is known of a code that is not the library's own.
std::wstring DescribeForeignCode(uint32_t code);

}  // namespace kiv
