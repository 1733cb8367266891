#pragma once
// The input of fuzz_call_answer: one answer of the platform process as the
// call transport finds it in the call area, plus a program of value stream
// reads over the same bytes.
//
//   offset 0   uint32   dataSize     the answer's data_size field, LSB first,
//                                    as the platform left it (may exceed the
//                                    data field)
//   offset 4   uint8    outputShape  the output list: 1 + outputShape % 3
//                                    ARG_INT32 entries
//   offset 5   uint8    opCount      number of operation bytes that follow
//   offset 6   opCount bytes         stream operations, one byte each:
//                                      bits 0-1  0 ReadUInt32, 1 ReadString,
//                                                2 ReadArg as ARG_INT32,
//                                                3 ReadArg with type code
//                                                  (byte >> 2)
//   then       the data field: its first CALL_DATA_CAPACITY bytes are used,
//              missing ones are zero
//
// Inputs shorter than the six header bytes are not answers.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/call_area.h"
#include "format/value_stream.h"

namespace kiv {
namespace fuzz {

constexpr uint32_t kCallDataCapacity = CALL_DATA_CAPACITY;
constexpr size_t kCallAnswerHeaderSize = 6;

enum StreamOpKind : uint8_t {
  kOpReadUInt32 = 0,
  kOpReadString = 1,
  kOpReadInt32Arg = 2,
  kOpReadTypedArg = 3,
};

struct CallAnswerInput {
  uint32_t dataSize = 0;
  uint32_t outputCount = 1;
  const uint8_t* ops = nullptr;
  size_t opCount = 0;
  const uint8_t* field = nullptr;
  size_t fieldCount = 0;
};

inline bool ParseCallAnswerInput(const uint8_t* data, size_t size, CallAnswerInput& input) {
  if (size < kCallAnswerHeaderSize) return false;
  ValueStream header(data, 4);
  header.ReadUInt32(input.dataSize);
  input.outputCount = 1u + data[4] % 3u;
  input.opCount = data[5] < size - kCallAnswerHeaderSize ? data[5] : size - kCallAnswerHeaderSize;
  input.ops = data + kCallAnswerHeaderSize;
  input.field = input.ops + input.opCount;
  input.fieldCount = size - kCallAnswerHeaderSize - input.opCount;
  return true;
}

// The seed generator's side. ops holds at most 255 bytes.
inline std::vector<uint8_t> EncodeCallAnswerInput(uint32_t dataSize, uint8_t outputShape,
                                                  const std::vector<uint8_t>& ops,
                                                  const std::vector<uint8_t>& field) {
  std::vector<uint8_t> bytes(kCallAnswerHeaderSize);
  ValueStream(bytes.data(), 4, STREAM_WRITE).WriteUInt32(dataSize);
  bytes[4] = outputShape;
  bytes[5] = static_cast<uint8_t>(ops.size());
  bytes.insert(bytes.end(), ops.begin(), ops.end());
  bytes.insert(bytes.end(), field.begin(), field.end());
  return bytes;
}

}  // namespace fuzz
}  // namespace kiv
