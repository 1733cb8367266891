#include "base/decimal_text.h"

namespace kiv {

std::wstring DecimalText(int64_t value) {
  // The magnitude in unsigned arithmetic, so that INT64_MIN does not overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  wchar_t digits[21];  // 19 digits of 2^63, a sign, one spare
  wchar_t* first = digits + sizeof(digits) / sizeof(digits[0]);
  do {
    *--first = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--first = L'-';
  return std::wstring(first, digits + sizeof(digits) / sizeof(digits[0]));
}

}  // namespace kiv
