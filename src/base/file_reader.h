#pragma once
// Reading a file whole into memory through the file-handle owner.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/file_read_state.h"

namespace kiv {

// Opens the file by its wide path (of any length up to the system's limit,
// base/path_helpers.h PathForFileCalls) for reading, shared with readers,
// writers and a replacing installer, and reads at most maxBytes of it into
// bytes (resized to what was read).
//
// A sharing violation at the open, or a lock violation at the open or a
// read, is waited out: the whole reading is tried again every
// kFileInUseStepMs until kFileInUseWaitMs have passed
// (base/file_read_state.h); every other error ends it at once.
//
// False, with bytes empty, when the file cannot be opened (a directory
// cannot) or stayed in use; the thread's last-error code then tells why. Any
// other read error ends the reading and keeps what was read before it:
// readError, when given, receives that error's code, or ERROR_SUCCESS when
// the file was read to its end or to maxBytes.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes,
                   size_t maxBytes = std::numeric_limits<size_t>::max(), DWORD* readError = nullptr);

// What a false ReadFileBytes means, from the last-error code it left.
FileReadOutcome ReadFailureOutcome(DWORD error);

}  // namespace kiv
