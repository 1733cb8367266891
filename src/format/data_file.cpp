/*
 * Frames a payload with the magic number and leaves its layout to a callback, which continues on
 * the same stream.
 */
#include "format/data_file.h"

namespace kiv {

DataFileResult DecodeDataFile(const uint8_t* bytes, uint32_t count,
                              const std::function<void(ValueStream&)>& payload) {
  ValueStream reader(bytes, count < DATA_FILE_READ_LIMIT ? count : DATA_FILE_READ_LIMIT);
  uint32_t magic = 0;
  // Separate try blocks distinguish a file too short for the magic number from one whose payload
  // ends early.
  try {
    reader.ReadUInt32(magic);
  } catch (const StreamError& e) {
    (void)e;
    return DataFileResult::kNotDataFile;
  }
  if (magic != DATA_FILE_MAGIC) return DataFileResult::kNotDataFile;
  try {
    payload(reader);
  } catch (const StreamError& e) {
    (void)e;
    return DataFileResult::kTruncated;
  }
  return DataFileResult::kComplete;
}

std::vector<uint8_t> EncodeDataFile(const std::function<void(ValueStream&)>& payload) {
  std::vector<uint8_t> bytes(DATA_FILE_READ_LIMIT);
  ValueStream writer(bytes.data(), DATA_FILE_READ_LIMIT, STREAM_WRITE);
  writer.WriteUInt32(DATA_FILE_MAGIC);
  payload(writer);
  // Trims the full-size buffer to what was written: a 10-byte string payload leaves 4 + 4 + 10 =
  // 18 bytes.
  bytes.resize(writer.BytesUsed());
  return bytes;
}

}  // namespace kiv
