/*
 * Reads the string into a local first, so that a payload failing part-way cannot disturb the
 * caller's storedPath.
 */
#include "config/use_kiv_file.h"

#include <utility>

namespace kiv {

DataFileResult DecodeUseKivFile(const uint8_t* bytes, uint32_t count, std::string& storedPath) {
  std::string decoded;
  const DataFileResult result =
      DecodeDataFile(bytes, count, [&](ValueStream& reader) { reader.ReadString(decoded); });
  if (result == DataFileResult::kComplete) storedPath = std::move(decoded);
  return result;
}

}  // namespace kiv
