#pragma once
// Starting the platform process.

#include <cstdint>
#include <string>

#include "base/unique_handle.h"

namespace kiv {

// Starts the executable at platformPath with the parameter text as its only
// argument, without a window, inheriting no handles, in the executable's own
// folder (WorkingFolderForProgram, base/path_helpers.h), and returns without
// waiting for it. The path is both the module to run (in its long-path form
// when it reaches MAX_PATH) and, quoted, the first word of the command line,
// so a path with spaces can never start another program. reserved must be 0. Returns the
// started process (its thread handle is closed); empty when the path is not
// fully qualified (last error ERROR_BAD_PATHNAME) or the process could not
// be created (CreateProcessW's last error).
UniqueHandle StartPlatformProcess(const std::wstring& platformPath, const wchar_t* parameter, uint32_t reserved);

// The command line of that start: the path quoted, then the parameter after
// one space unless it is null or empty.
std::wstring PlatformCommandLine(const std::wstring& platformPath, const wchar_t* parameter);

}  // namespace kiv
