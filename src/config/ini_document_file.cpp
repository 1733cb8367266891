#include <cstdint>
#include <vector>

#include "base/file_reader.h"
#include "config/ini_document.h"

namespace kiv {

bool IniDocument::Load(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) {
    Clear();
    return false;
  }
  return LoadFromBytes(bytes.data(), bytes.size());
}

}  // namespace kiv
