#include "tools/report_text.h"

namespace kiv {

std::wstring Hex32(uint32_t value, int minDigits) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring digits;
  do {
    digits.insert(digits.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), L'0');
  return L"0x" + digits;
}

std::wstring Quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    const uint32_t unit = static_cast<uint32_t>(c);
    if (unit < 0x20 || unit == 0x7F) {
      out += L"\\x";
      out += Hex32(unit, 2).substr(2);
    } else if (c == L'"') {
      out += L"\\\"";
    } else {
      out += c;
    }
  }
  out += L'"';
  return out;
}

std::wstring WidenAscii(const char* text) {
  std::wstring out;
  for (; text != nullptr && *text != '\0'; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text) {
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
    if (value > limit) return false;
  }
  return true;
}

}  // namespace kiv
