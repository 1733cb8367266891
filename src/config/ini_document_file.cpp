/*
 * Fetches a file's bytes and hands them to LoadFromBytes for parsing.
 */
#include <cstdint>
#include <vector>

#include "base/file_reader.h"
#include "config/ini_document.h"

namespace kiv {

IniLoadResult IniDocument::Load(const std::wstring& path) {
  IniLoadResult result;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) {
    // The error code is taken before Clear, as later calls could replace it.
    result.file = ReadFailureOutcome(::GetLastError());
    Clear();
    return result;
  }
  result.encoding = LoadFromBytes(bytes.data(), bytes.size());
  return result;
}

}  // namespace kiv
