/*
 * Reads the start of a file into the caller's buffer: the buffer is grown to the limit, filled by
 * repeated fread calls, then cut to the bytes that arrived.
 */
#include "channel/data_file_loader.h"

#include <cstdio>
#include <memory>

#include "channel/data_file.h"

namespace kiv {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool LoadDataFile(const std::wstring& path, std::vector<uint8_t>& buffer) {
  std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
  if (!file) return false;
  buffer.resize(DATA_FILE_READ_LIMIT);
  size_t total = 0;
  for (uint32_t reads = 0; reads < DATA_FILE_READ_LIMIT && total < DATA_FILE_READ_LIMIT; ++reads) {
    size_t got = std::fread(buffer.data() + total, 1, DATA_FILE_READ_LIMIT - total, file.get());
    // The count of a failing call is not added to total, so the final resize drops its bytes.
    if (std::ferror(file.get())) break;
    total += got;
    if (got == 0 || std::feof(file.get())) break;
  }
  buffer.resize(total);
  return true;
}

}  // namespace kiv
