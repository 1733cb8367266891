#pragma once
// The result codes the library itself produces (include/kivclient.h), the
// Windows error numbers of the trace and of kivctl's messages, and the
// reading of either as the user types it.

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct ResultCodeInfo {
  uint32_t code;
  std::wstring name;
  std::wstring meaning;
  // Every way to get the code, one line each; empty when the meaning says
  // it all.
  std::vector<std::wstring> causes;
  // What to look at first; empty when there is nothing to look at.
  std::wstring firstCheck;
};

const std::vector<ResultCodeInfo>& LibraryResultCodes();

// Null when code is not one of the library's own.
const ResultCodeInfo* FindResultCode(uint32_t code);

// "0x" with 1 to 8 hexadecimal digits; decimal 0 to 4294967295 or, with a
// minus sign, down to -2147483648 (the signed reading of the same 32 bits);
// or a name of LibraryResultCodes (ASCII letter case ignored). False for
// anything else.
bool ParseResultCode(const std::wstring& text, uint32_t& code);

// The prefix that marks a Windows error number: "win32:267".
constexpr wchar_t kWindowsErrorPrefix[] = L"win32:";

// True when text starts with kWindowsErrorPrefix (ASCII letter case
// ignored).
bool HasWindowsErrorPrefix(const std::wstring& text);

// After the prefix: decimal 0 to 4294967295, "0x" with 1 to 8 hexadecimal
// digits, or a name of base/windows_error.h's table ("ERROR_DIRECTORY",
// ASCII letter case ignored). False for anything else, the prefix missing.
bool ParseWindowsErrorCode(const std::wstring& text, uint32_t& code);

// What is known of a code that is not the library's own.
std::wstring DescribeForeignCode(uint32_t code);

// A line (without its line break) for a code that is not the library's own
// but may be a Windows error number: the number itself, small enough to be
// one, or one in the HRESULT form 0x8007xxxx. Empty when it cannot be one.
std::wstring WindowsErrorHint(uint32_t code);

}  // namespace kiv
