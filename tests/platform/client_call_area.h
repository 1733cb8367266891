#pragma once
// What the tests of the platform's request handling hand to it: a call area
// with one request in it, as a client writes one.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/value_stream.h"
#include "platform/request_handler.h"

namespace kiv::platform {

// What the area holds before a request: bytes that no answer writes keep it.
constexpr uint8_t kStale = 0xEE;

// A call area holding one request, as a client writes it.
class CallArea {
 public:
  CallArea() { bytes_.fill(kStale); }

  void Request(int32_t command, const std::vector<int32_t>& inputs) {
    ValueStream stream(bytes_.data() + DATA_OFFSET, DATA_CAPACITY, STREAM_WRITE);
    for (int32_t v : inputs) stream.WriteUInt32(static_cast<uint32_t>(v));
    RequestWithSize(command, stream.BytesUsed());
  }
  void RequestWithSize(int32_t command, uint32_t dataSize) {
    std::memcpy(bytes_.data() + COMMAND_STATUS_OFFSET, &command, 4);
    std::memcpy(bytes_.data() + DATA_SIZE_OFFSET, &dataSize, 4);
  }

  int32_t Status() const { return Load<int32_t>(COMMAND_STATUS_OFFSET); }
  uint32_t DataSize() const { return Load<uint32_t>(DATA_SIZE_OFFSET); }
  // The values that the first `bytes` bytes of data hold, as a client
  // decodes them.
  std::vector<int32_t> Values(uint32_t bytes) const {
    std::vector<int32_t> values;
    ValueStream stream(bytes_.data() + DATA_OFFSET, bytes);
    while (stream.BytesLeft() >= 4) {
      uint32_t v;
      stream.ReadUInt32(v);
      values.push_back(static_cast<int32_t>(v));
    }
    return values;
  }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  template <typename T>
  T Load(uint32_t offset) const {
    T v;
    std::memcpy(&v, bytes_.data() + offset, sizeof v);
    return v;
  }
  std::array<uint8_t, CALL_AREA_SIZE> bytes_;
};

}  // namespace kiv::platform
