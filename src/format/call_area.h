#pragma once
// The call area shared by the library and the platform process:
//
//   offset  size   field
//   0x00    4      command_status  int32: the command in a request; the
//                                  platform's status in its answer, negative
//                                  when the command was not carried out
//   0x04    12     reserved
//   0x10    4      data_size       uint32: bytes of encoded values in data
//   0x14    12     reserved
//   0x20    1,056  data            the inputs (request) or the outputs
//                                  (answer) as one value stream
//
// Both integers are little-endian; the area spans 1,088 bytes.

#include <cstdint>

#include "format/call_arg_list.h"

namespace kiv {

constexpr uint32_t CALL_COMMAND_STATUS_OFFSET = 0x00;
constexpr uint32_t CALL_DATA_SIZE_OFFSET = 0x10;
constexpr uint32_t CALL_DATA_OFFSET = 0x20;
constexpr uint32_t CALL_DATA_CAPACITY = 1056;                              // bytes of the data field
constexpr uint32_t CALL_AREA_SIZE = CALL_DATA_OFFSET + CALL_DATA_CAPACITY;  // 1,088

// Reads an answer into the output list's storage. False for a negative
// status (outputs untouched), for a data_size larger than the data field
// (refused before anything is read, so a hostile count never reads past the
// area), and when the outputs do not decode (those before the failing one
// keep their new values). data points at the CALL_DATA_CAPACITY bytes of the
// data field.
bool DecodeCallAnswer(int32_t status, uint32_t dataSize, const uint8_t* data, const CallArgList& outputs);

}  // namespace kiv
