/*
 * Wraps the appending text helpers as functions that return a new string, and adds the ASCII
 * folding and digit parsing used to read codes the user typed.
 */
#include "tools/report_text.h"

#include "base/text_pieces.h"

namespace kiv {

std::wstring Hex32(uint32_t value, int minDigits) {
  std::wstring text;
  AppendHex32(text, value, minDigits);
  return text;
}

std::wstring Quoted(const std::wstring& text) {
  std::wstring out;
  AppendQuoted(out, text);
  return out;
}

std::wstring WidenAscii(const char* text) {
  std::wstring out;
  AppendAscii(out, text);
  return out;
}

std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text) {
    // Only A to Z change, whatever the locale; other letters keep their case.
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

bool ParseDigits(const std::wstring& digits, uint32_t base, uint64_t limit, uint64_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (wchar_t c : digits) {
    uint32_t digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<uint32_t>(c - L'0');
    } else if (base == 16 && c >= L'a' && c <= L'f') {
      digit = static_cast<uint32_t>(c - L'a' + 10);
    } else if (base == 16 && c >= L'A' && c <= L'F') {
      digit = static_cast<uint32_t>(c - L'A' + 10);
    } else {
      return false;
    }
    value = value * base + digit;
    // Checking after each digit keeps the 64-bit value from wrapping: with limit at most
    // UINT32_MAX, the next step stays below 2^36. With limit 4294967295, "4294967296" fails at its
    // last digit.
    if (value > limit) return false;
  }
  return true;
}

}  // namespace kiv
