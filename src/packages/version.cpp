/*
 * Parses a dotted version text into four numeric parts and packs them into one 64-bit number, so
 * that comparing two versions is a single integer comparison.
 */
#include "packages/version.h"

#include <array>

namespace kiv {
namespace {

using VersionParts = std::array<uint32_t, kMaxVersionParts>;

bool ParseVersion(const std::wstring& text, VersionParts& parts) {
  parts.fill(0);
  int partIndex = 0;
  int digits = 0;
  uint32_t value = 0;
  for (wchar_t c : text) {
    if (c == L'.') {
      // At the dot after a fourth part partIndex is 3, so a fifth part is refused before it could
      // be written past the array.
      if (digits == 0 || partIndex + 1 >= kMaxVersionParts) return false;
      parts[partIndex++] = value;
      digits = 0;
      value = 0;
    } else if (c >= L'0' && c <= L'9') {
      // Five digits reach at most 99999, so value cannot overflow before its range check.
      if (++digits > kMaxVersionPartDigits) return false;
      value = value * 10 + static_cast<uint32_t>(c - L'0');
      if (value > kMaxVersionPartValue) return false;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;  // empty text or a trailing dot
  parts[partIndex] = value;
  return true;
}

}  // namespace

bool VersionNumber(const std::wstring& text, uint64_t& number) {
  VersionParts parts;
  if (!ParseVersion(text, parts)) return false;
  number = 0;
  // "2.5" becomes 0x0002000500000000.
  for (uint32_t part : parts) number = number << 16 | part;
  return true;
}

bool CompareVersions(const std::wstring& a, const std::wstring& b, int32_t& result) {
  uint64_t x = 0;
  uint64_t y = 0;
  if (!VersionNumber(a, x) || !VersionNumber(b, y)) return false;
  result = x < y ? -1 : x > y ? 1 : 0;
  return true;
}

}  // namespace kiv
