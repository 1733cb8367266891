#pragma once
// Reading the install history file from disk (Win32 edge of
// install_history.h).

#include <string>

#include "packages/kiv_info.h"

namespace kiv {

// Adds the packages recorded in the history file at path to kivMap (see
// DecodeInstallHistory). A path that is not an existing file, a file that
// cannot be opened or one that is no data file leaves kivMap unchanged.
// Paths are looked up by CanonicalFilePath, text is converted by
// AnsiToWide. Reports nothing.
void ReadKivInfoFile(KivInfoMap& kivMap, const std::wstring& path);

}  // namespace kiv
