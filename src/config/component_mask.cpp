#include "config/component_mask.h"

#include "config/fixed_names.h"
#include "base/path_helpers.h"

namespace kiv {

uint32_t GetComponentMask(const std::wstring& directory) {
  if (directory.empty()) return 0;
  const std::wstring tsHuxFullPath = directory + kHuxFileName;
  const std::wstring tsBryFullPath = directory + kBryFileName;
  const std::wstring tsOlmyFullPath = directory + kOlmyFileName;
  const std::wstring tsPyloxFullPath = directory + kPyloxFileName;
  uint32_t mask = 0;
  if (IsExistingFile(tsHuxFullPath)) mask |= COMPONENT_HUX;
  if (IsExistingFile(tsBryFullPath)) mask |= COMPONENT_BRY;
  if (IsExistingFile(tsOlmyFullPath)) mask |= COMPONENT_OLMY;
  if (IsExistingFile(tsPyloxFullPath)) mask |= COMPONENT_PYLOX;
  return mask;
}

uint32_t GetComponentMaskOfModule(const std::wstring& moduleFullPath) {
  const std::wstring curExeDir = GetDirOfPath(moduleFullPath.c_str());
  return GetComponentMask(curExeDir);
}

}  // namespace kiv
