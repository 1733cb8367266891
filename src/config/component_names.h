#pragma once
// The names of the optional components (COMPONENT_HUX to COMPONENT_PYLOX in
// fixed_names.h), as kivctl writes and reads them.

#include <cstdint>
#include <string>

#include "config/fixed_names.h"

namespace kiv {

constexpr uint32_t kAllComponents = COMPONENT_HUX | COMPONENT_BRY | COMPONENT_OLMY | COMPONENT_PYLOX;

// "hux", "bry", "olmy" or "pylox" for one component bit; null for any other
// value.
const char* ComponentName(uint32_t bit);

// "hux,olmy"; "none" for 0; bits above COMPONENT_PYLOX as a hexadecimal
// remainder ("hux,+0x30").
void AppendComponentNames(std::wstring& text, uint32_t mask);

}  // namespace kiv
