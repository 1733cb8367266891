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
      if (digits == 0 || partIndex + 1 >= kMaxVersionParts) return false;
      parts[partIndex++] = value;
      digits = 0;
      value = 0;
    } else if (c >= L'0' && c <= L'9') {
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

bool CompareVersions(const std::wstring& a, const std::wstring& b, int32_t& result) {
  VersionParts partsA;
  VersionParts partsB;
  if (!ParseVersion(a, partsA) || !ParseVersion(b, partsB)) return false;
  for (int i = 0; i < kMaxVersionParts; ++i) {
    if (partsA[i] != partsB[i]) {
      result = partsA[i] < partsB[i] ? -1 : 1;
      return true;
    }
  }
  result = 0;
  return true;
}

}  // namespace kiv
