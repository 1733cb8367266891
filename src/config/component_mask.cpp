/*
 * Looks in a directory for each optional component file and combines the bits of those found; the
 * module variant first cuts a module's path down to its directory.
 */
#include "config/component_mask.h"

#include "base/path_helpers.h"
#include "config/fixed_names.h"

namespace kiv {

uint32_t GetComponentMask(const std::wstring& directory) {
  if (directory.empty()) return 0;
  struct Component {
    const wchar_t* fileName;
    uint32_t bit;
  };
  const Component components[] = {
      {kHuxFileName, COMPONENT_HUX},
      {kBryFileName, COMPONENT_BRY},
      {kOlmyFileName, COMPONENT_OLMY},
      {kPyloxFileName, COMPONENT_PYLOX},
  };
  uint32_t mask = 0;
  for (const Component& component : components) {
    // No separator is inserted: C:\x without one would look for C:\xKivHux.dll.
    if (IsExistingFile(directory + component.fileName)) mask |= component.bit;
  }
  return mask;
}

uint32_t GetComponentMaskOfModule(const std::wstring& moduleFullPath) {
  return GetComponentMask(GetDirOfPath(moduleFullPath.c_str()));
}

}  // namespace kiv
