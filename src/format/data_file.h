#pragma once
// Data files (the use-Kiv file and the install history file) are one value
// stream from their first byte:
//
//   uint32  magic   DATA_FILE_MAGIC (0x65EF0); any other value: no file
//   ...     payload as the file defines it
//
// Readers load at most the first DATA_FILE_READ_LIMIT bytes and decode only
// those; bytes after the payload are ignored, and a payload that runs past
// the limit fails there as if the file ended.

#include <cstdint>
#include <functional>
#include <vector>

#include "format/value_stream.h"

namespace kiv {

constexpr uint32_t DATA_FILE_READ_LIMIT = 65536;

enum class DataFileResult {
  kNotDataFile,  // shorter than the magic number, or another magic number
  kComplete,     // the payload reader returned normally
  kTruncated,    // the payload reader hit the end of the data (StreamError)
};

// Runs payload over the bytes after the magic number, within the first
// DATA_FILE_READ_LIMIT bytes even when count is larger. A StreamError thrown
// by the payload reader is caught here and reported as kTruncated; whatever
// the reader stored before it stays stored.
DataFileResult DecodeDataFile(const uint8_t* bytes, uint32_t count,
                              const std::function<void(ValueStream&)>& payload);

// Writer side, for tools and tests: the magic number followed by what
// payload writes, in a buffer of DATA_FILE_READ_LIMIT bytes. Throws
// StreamError when the payload does not fit.
std::vector<uint8_t> EncodeDataFile(const std::function<void(ValueStream&)>& payload);

}  // namespace kiv
