#pragma once
// The optional component files with their bits in a component mask, for
// tests that lay out the files a mask stands for.

#include <cstdint>

#include "config/fixed_names.h"

namespace kiv::test {

struct ComponentFile {
  uint32_t bit;
  const wchar_t* fileName;
};

inline const ComponentFile kComponentFiles[] = {{COMPONENT_HUX, kHuxFileName},
                                                {COMPONENT_BRY, kBryFileName},
                                                {COMPONENT_OLMY, kOlmyFileName},
                                                {COMPONENT_PYLOX, kPyloxFileName}};

}  // namespace kiv::test
