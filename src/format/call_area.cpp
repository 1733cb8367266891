/*
 * Checks the status, then the size, before the output list touches the data.
 */
#include "format/call_area.h"

namespace kiv {

bool DecodeCallAnswer(int32_t status, uint32_t dataSize, const uint8_t* data, const CallArgList& outputs) {
  if (status < 0) return false;
  if (dataSize > CALL_DATA_CAPACITY) return false;
  return outputs.Decode(data, dataSize);
}

}  // namespace kiv
