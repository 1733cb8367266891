/*
 * Turns component bits into text, walking the mask from its lowest bit so that the names come out
 * in one fixed order.
 */
#include "config/component_names.h"

#include "base/text_pieces.h"

namespace kiv {
const char* ComponentName(uint32_t bit) {
  switch (bit) {
    case COMPONENT_HUX:
      return "hux";
    case COMPONENT_BRY:
      return "bry";
    case COMPONENT_OLMY:
      return "olmy";
    case COMPONENT_PYLOX:
      return "pylox";
    default:
      return nullptr;
  }
}

void AppendComponentNames(std::wstring& text, uint32_t mask) {
  if (mask == 0) {
    text += L"none";
    return;
  }
  bool first = true;
  // Shifting meets only known bits because the four are adjacent, 0x1 to 0x8; ComponentName gives
  // null for others.
  for (uint32_t bit = COMPONENT_HUX; bit <= COMPONENT_PYLOX; bit <<= 1) {
    if ((mask & bit) == 0) continue;
    if (!first) text += L',';
    AppendAscii(text, ComponentName(bit));
    first = false;
  }
  if ((mask & ~kAllComponents) != 0) {
    // For mask 0x30 the loop wrote nothing, so no comma precedes the plus.
    if (!first) text += L',';
    text += L'+';
    AppendHex32(text, mask & ~kAllComponents);
  }
}

}  // namespace kiv
