#include "config/use_kiv_file.h"

#include <utility>

namespace kiv {

DataFileResult DecodeUseKivFile(const uint8_t* bytes, uint32_t count, std::string& storedPath) {
  std::string tsStoredPlatformFullPath;
  const DataFileResult result = DecodeDataFile(
      bytes, count, [&](ValueStream& out_stream) { out_stream.ReadString(tsStoredPlatformFullPath); });
  if (result == DataFileResult::kComplete) storedPath = std::move(tsStoredPlatformFullPath);
  return result;
}

std::vector<uint8_t> EncodeUseKivFile(const std::string& storedPath) {
  return EncodeDataFile([&](ValueStream& in_stream) { in_stream.WriteString(storedPath); });
}

}  // namespace kiv
