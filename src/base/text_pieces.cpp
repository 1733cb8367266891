/*
 * Builds report text by appending to a string the caller owns. AppendFormatV walks the format once
 * and hands each directive to the matching piece function, taking one argument for each directive
 * except %%. The arguments are untyped, so their order and types must match the format exactly.
 */
#include "base/text_pieces.h"

#include "base/decimal_text.h"
#include "base/windows_error.h"

namespace kiv {

void AppendAscii(std::wstring& text, const char* ascii) {
  // The step through unsigned char keeps a byte of 0x80 or above from being sign-extended into a
  // value such as 0xFF80.
  for (; ascii != nullptr && *ascii != '\0'; ++ascii) text += static_cast<wchar_t>(static_cast<unsigned char>(*ascii));
}

void AppendHex32(std::wstring& text, uint32_t value, int minDigits) {
  wchar_t digits[8];
  int count = 0;
  // Digits are collected from the lowest up and appended in reverse: 0x57 stores '7', then '5'.
  // The body runs at least once, so zero gives "0x0". Eight places hold any 32-bit value, and
  // padding goes straight into text, not into this array.
  do {
    digits[count++] = L"0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  text += L"0x";
  for (int pad = count; pad < minDigits; ++pad) text += L'0';
  while (count > 0) text += digits[--count];
}

void AppendQuoted(std::wstring& text, const std::wstring& value) {
  text += L'"';
  for (wchar_t c : value) {
    const uint32_t unit = static_cast<uint32_t>(c);
    if (unit < 0x20 || unit == 0x7F) {
      text += L"\\x";
      text += L"0123456789ABCDEF"[unit >> 4];
      text += L"0123456789ABCDEF"[unit & 0xF];
    } else {
      if (c == L'"') text += L'\\';
      text += c;
    }
  }
  text += L'"';
}

void AppendFormatV(std::wstring& text, const char* format, va_list args) {
  for (; *format != '\0'; ++format) {
    if (*format != '%') {
      text += static_cast<wchar_t>(static_cast<unsigned char>(*format));
      continue;
    }
    int minDigits = 1;
    // Steps onto the width digit, so that the increment in the switch lands on the directive
    // letter.
    if (format[1] >= '1' && format[1] <= '9') minDigits = *++format - '0';
    switch (*++format) {
      case 's':
        AppendAscii(text, va_arg(args, const char*));
        break;
      case 'q':
        // Unlike %s, which accepts null, %q and %w dereference their pointer, so it must not be
        // null.
        AppendQuoted(text, *va_arg(args, const std::wstring*));
        break;
      case 'w':
        text += *va_arg(args, const std::wstring*);
        break;
      case 'd':
        text += DecimalText(va_arg(args, int32_t));
        break;
      case 'u':
      case 'e': {
        const uint32_t value = va_arg(args, uint32_t);
        const std::wstring digits = DecimalText(value);
        // Pads but never cuts: "%3u" gives "007" for 7 and "1234" for 1234.
        if (digits.size() < static_cast<size_t>(minDigits)) text.append(minDigits - digits.size(), L'0');
        text += digits;
        if (*format == 'e') AppendWindowsErrorName(text, value);
        break;
      }
      case 'x':
        AppendHex32(text, va_arg(args, uint32_t), minDigits);
        break;
      case '%':
        text += L'%';
        break;
      default:  // an unknown directive, or the format's end after '%'
        // The type of the argument is unknown here, so the later ones could not be fetched
        // correctly; the text built so far stays.
        return;
    }
  }
}

void AppendFormat(std::wstring& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(text, format, args);
  va_end(args);
}

}  // namespace kiv
