#include "format/data_file.h"

namespace kiv {

DataFileResult DecodeDataFile(const uint8_t* bytes, uint32_t count,
                              const std::function<void(ValueStream&)>& payload) {
  ValueStream out_stream(bytes, count < DATA_FILE_READ_LIMIT ? count : DATA_FILE_READ_LIMIT);
  uint32_t magic_num = 0;
  try {
    out_stream.ReadUInt32(magic_num);
  } catch (const StreamError& e) {
    (void)e;
    return DataFileResult::kNotDataFile;
  }
  if (magic_num != DATA_FILE_MAGIC) return DataFileResult::kNotDataFile;
  try {
    payload(out_stream);
  } catch (const StreamError& e) {
    (void)e;
    return DataFileResult::kTruncated;
  }
  return DataFileResult::kComplete;
}

std::vector<uint8_t> EncodeDataFile(const std::function<void(ValueStream&)>& payload) {
  std::vector<uint8_t> bytes(DATA_FILE_READ_LIMIT);
  ValueStream in_stream(bytes.data(), DATA_FILE_READ_LIMIT, STREAM_WRITE);
  in_stream.WriteUInt32(DATA_FILE_MAGIC);
  payload(in_stream);
  bytes.resize(in_stream.BytesUsed());
  return bytes;
}

}  // namespace kiv
