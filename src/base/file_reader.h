#pragma once
// Reading a file whole into memory through the file-handle owner.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kiv {

// Opens the file by its wide path for reading, shared with readers, writers
// and a replacing installer, and reads at most maxBytes of it into bytes
// (resized to what was read). False, with bytes empty, when the file cannot
// be opened (a directory cannot); the thread's last-error code then tells
// why. A read error ends the reading and keeps what was read before it:
// readError, when given, receives that error's code, or ERROR_SUCCESS when
// the file was read to its end or to maxBytes.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes,
                   size_t maxBytes = std::numeric_limits<size_t>::max(), DWORD* readError = nullptr);

}  // namespace kiv
