/*
 * Converts a set of components between the user's text and a bit mask. ParseComponentMask tries
 * the text as a number, then as the word none, and last as a comma-separated list whose bits it
 * gathers item by item. The caller's mask is written only on success. ComponentNames goes the
 * other way.
 */
#include "tools/component_list.h"

#include "config/component_names.h"
#include "config/fixed_names.h"
#include "tools/report_text.h"

namespace kiv {
namespace {

// Decimal, or hexadecimal after "0x", of at most eight digits.
bool ParseNumber(const std::wstring& text, uint32_t& value) {
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const std::wstring digits = hex ? text.substr(2) : text;
  uint64_t number = 0;
  // Eight hexadecimal digits fill 32 bits exactly, so the cast below loses nothing. The "0x" is
  // not counted, but leading zeros are.
  if (digits.size() > 8 || !ParseDigits(digits, hex ? 16 : 10, UINT32_MAX, number)) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

}  // namespace

bool ParseComponentMask(const std::wstring& text, uint32_t& mask, std::wstring& error) {
  uint32_t number = 0;
  if (ParseNumber(text, number)) {
    if (number > kAllComponents) {
      error = L"component mask " + text + L" has bits above 0x8 (Pylox); the components are 0x1 to 0x8";
      return false;
    }
    mask = number;
    return true;
  }
  // Text that is no number of at most eight digits falls through to here, so "123456789" is
  // refused as an unknown component.
  const std::wstring lowered = AsciiLower(text);
  if (lowered == L"none") {
    mask = 0;
    return true;
  }
  uint32_t result = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = lowered.find(L',', start);
    // A trailing comma leaves start at the end of the text: "hux," gives "hux" and then an empty
    // item, which is an error.
    const std::wstring item = lowered.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    uint32_t bit = 0;
    for (uint32_t component = COMPONENT_HUX; component <= COMPONENT_PYLOX; component <<= 1) {
      if (item == WidenAscii(ComponentName(component))) bit = component;
    }
    if (bit == 0) {
      error = item.empty() ? L"empty item in the component list " + Quoted(text)
                           : L"unknown component " + Quoted(item) + L"; the components are hux, bry, olmy, pylox";
      return false;
    }
    if ((result & bit) != 0) {
      error = L"component " + item + L" is listed twice";
      return false;
    }
    result |= bit;
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  mask = result;
  return true;
}

std::wstring ComponentNames(uint32_t mask) {
  std::wstring text;
  AppendComponentNames(text, mask);
  return text;
}

}  // namespace kiv
