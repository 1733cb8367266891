#pragma once
// The component mask of a directory: one bit (COMPONENT_HUX, COMPONENT_BRY,
// COMPONENT_OLMY, COMPONENT_PYLOX in fixed_names.h) for each optional
// component file found in it. A component path that names a directory does
// not count; bits above COMPONENT_PYLOX are always 0.

#include <cstdint>
#include <string>

namespace kiv {

// directory ends with its separator; each component path is directory
// followed directly by the component's file name. An empty directory gives
// 0: it would otherwise look the files up in the current directory.
uint32_t GetComponentMask(const std::wstring& directory);

// The mask of the directory holding moduleFullPath (GetDirOfPath). The
// directory is used exactly as GetDirOfPath returns it: letter case and
// separators stay as they are, since the file system resolves them anyway.
uint32_t GetComponentMaskOfModule(const std::wstring& moduleFullPath);

}  // namespace kiv
