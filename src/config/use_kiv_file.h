#pragma once
// The use-Kiv file beside the library pins the platform executable. It is a
// data file (format/data_file.h), one value stream from its first byte:
//
//   uint32  magic        DATA_FILE_MAGIC (0x65EF0), 4 bytes LSB first
//   string  storedPath   uint32 byte count n (LSB first), then n bytes: the
//                        full path of the platform executable as 8-bit text
//                        in the reader's ANSI code page; no terminator
//   ...                  anything after the string is ignored
//
// Only the first DATA_FILE_READ_LIMIT (65,536) bytes are read, so the whole
// file must fit in them.
//
// The decoder hands over the stored text whatever it holds. The library uses
// it only when it is a fully qualified path without wildcards (a drive path
// or a UNC path, base/path_form.h) and with no NUL inside, and then in its
// canonical form (base/canonical_path.h); any other text counts as a path
// that does not exist.

#include <cstdint>
#include <string>
#include <vector>

#include "format/data_file.h"

namespace kiv {

// storedPath is assigned only when the result is kComplete; on any other
// result it keeps what it held.
DataFileResult DecodeUseKivFile(const uint8_t* bytes, uint32_t count, std::string& storedPath);

// The bytes of a use-Kiv file holding storedPath. Throws StreamError when the
// file would not fit in DATA_FILE_READ_LIMIT bytes.
std::vector<uint8_t> EncodeUseKivFile(const std::string& storedPath);

}  // namespace kiv
