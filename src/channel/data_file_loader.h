#pragma once
// Loading a data file from disk (Win32 edge of data_file.h).

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

// Opens the file by its wide path and reads at most DATA_FILE_READ_LIMIT
// bytes into buffer (resized to what was read). False when the file cannot
// be opened; a read error ends the reading and keeps what was read before.
bool LoadDataFile(const std::wstring& path, std::vector<uint8_t>& buffer);

}  // namespace kiv
