#pragma once
// Reading the install history file from disk (Win32 edge of
// install_history.h).

#include <string>
#include <vector>

#include "base/file_read_state.h"
#include "packages/kiv_info.h"

namespace kiv {

// Adds the packages recorded in the history file at path to kivMap (see
// DecodeInstallHistory). A path that is not an existing file, a file that
// cannot be opened (a file in use is waited for, base/file_reader.h) or one
// that is no data file leaves kivMap unchanged. Paths are looked up by
// CanonicalFilePath, text is converted by AnsiToWide. outcome, when given,
// receives how reading the file ended (kMissing when it is no existing
// file).
void ReadKivInfoFile(KivInfoMap& kivMap, const std::wstring& path, FileReadOutcome* outcome = nullptr);

// Every record of the history file at path in file order, a replaced one
// too, with its key. Only a destination whose full path holds '~' is looked
// up (and dropped when missing); any other is kept as its full path, the
// canonical form it has if it exists. Sources are read only withSources, and
// then looked up as ReadKivInfoFile looks them up; otherwise every srcPaths
// stays empty. The map ReadKivInfoFile gives holds, for each key, the last
// of these records whose destination exists (CanonicalFilePath of dstPath).
// The file is read as ReadKivInfoFile reads it, and outcome, when given,
// receives how that ended.
std::vector<PendingKivInfo> ReadPendingKivInfo(const std::wstring& path, bool withSources = false,
                                               FileReadOutcome* outcome = nullptr);

}  // namespace kiv
