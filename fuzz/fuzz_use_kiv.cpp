// Decodes bytes as a use-Kiv file. A decoded path must be exactly what the
// writer would have put at the start of the file, within the first 65,536
// bytes; a file that does not decode leaves the caller's path alone.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/use_kiv_file.h"
#include "format/data_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv;
  const uint32_t count = static_cast<uint32_t>(size);
  const std::string kEarlier = "C:\\Earlier\\KivPlatform.exe";
  std::string storedPath = kEarlier;
  const DataFileResult result = DecodeUseKivFile(data, count, storedPath);

  const size_t looked = std::min<size_t>(size, DATA_FILE_READ_LIMIT);
  uint32_t magic = 0;
  if (size >= 4) ValueStream(data, 4).ReadUInt32(magic);
  KIV_FUZZ_CHECK((result == DataFileResult::kNotDataFile) == (size < 4 || magic != DATA_FILE_MAGIC),
                 "only a wrong or missing magic number means no data file");
  if (result != DataFileResult::kComplete) {
    KIV_FUZZ_CHECK(storedPath == kEarlier, "a file that does not decode leaves the path alone");
    return 0;
  }
  const std::vector<uint8_t> encoded = EncodeUseKivFile(storedPath);
  KIV_FUZZ_CHECK(encoded.size() <= looked, "the decoded file lies within the bytes read");
  KIV_FUZZ_CHECK(std::memcmp(encoded.data(), data, encoded.size()) == 0, "re-encoding the path gives the file's first bytes");
  return 0;
}
