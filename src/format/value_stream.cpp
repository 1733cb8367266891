/*
 * Reads and writes little-endian integers, counted strings and typed call arguments in one buffer.
 * Every read claims its bytes through Take and every write through Reserve; these check the mode
 * and the space left, advance position_ and return where the claimed bytes start. Both throw
 * StreamError before moving, so a refused claim leaves the position unchanged.
 */
#include "format/value_stream.h"

#include <cstring>

namespace kiv {
namespace {

uint32_t LoadLE32(const uint8_t* p) {
  // Shifts make the result independent of the host's byte order and alignment: 02 01 00 00 gives
  // 0x102.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

const uint8_t* ValueStream::Take(uint32_t count) {
  if (mode_ != STREAM_READ) throw StreamError("value stream: read in writing mode");
  // Subtracting avoids overflow: with size_ 10 and position_ 8, a count of 0xFFFFFFFF exceeds 2
  // and is refused, whereas a 32-bit position_ + count would wrap to 7. It relies on position_
  // never passing size_, which this check and the one in Reserve preserve.
  if (count > size_ - position_) throw StreamError("value stream: read past the valid bytes");
  const uint8_t* p = buffer_ == nullptr ? nullptr : buffer_ + position_;
  position_ += count;
  return p;
}

uint8_t* ValueStream::Reserve(uint32_t count) {
  if (mode_ != STREAM_WRITE) throw StreamError("value stream: write in reading mode");
  if (count > size_ - position_) throw StreamError("value stream: write past the capacity");
  uint8_t* p = buffer_ == nullptr ? nullptr : buffer_ + position_;
  position_ += count;
  return p;
}

void ValueStream::ReadUInt32(uint32_t& value) { value = LoadLE32(Take(4)); }

void ValueStream::ReadString(std::string& value) {
  uint32_t count = LoadLE32(Take(4));
  // Take checks the count against the remaining bytes before the string
  // grows, so a hostile count never causes a large allocation.
  const uint8_t* text = Take(count);
  if (count == 0) {
    value.clear();
  } else {
    value.assign(reinterpret_cast<const char*>(text), count);
  }
}

void ValueStream::ReadArg(const CallArg& arg) {
  switch (arg.typeCode) {
    case ARG_INT32: {
      uint32_t bits = LoadLE32(Take(4));
      // Copies the bit pattern without assuming alignment, so FF FF FF FF arrives as -1 in an
      // int32 variable.
      std::memcpy(arg.valuePtr, &bits, sizeof bits);
      return;
    }
    default:
      throw StreamError("value stream: unknown argument type");
  }
}

void ValueStream::WriteUInt32(uint32_t value) { StoreLE32(Reserve(4), value); }

void ValueStream::WriteString(const std::string& value) {
  // Keeps 4 + count within 32 bits: a size of 0xFFFFFFFC would wrap the sum to 0, and Reserve
  // would grant it.
  if (value.size() > UINT32_MAX - 4) throw StreamError("value stream: string too long");
  const uint32_t count = static_cast<uint32_t>(value.size());
  // Count and text are reserved together, so a string that does not fit
  // leaves no count behind.
  uint8_t* field = Reserve(4 + count);
  StoreLE32(field, count);
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the text is counted, not terminated
  if (count != 0) std::memcpy(field + 4, value.data(), count);
}

void ValueStream::WriteArg(const CallArg& arg) {
  switch (arg.typeCode) {
    case ARG_INT32: {
      uint32_t bits;
      std::memcpy(&bits, arg.valuePtr, sizeof bits);
      StoreLE32(Reserve(4), bits);
      return;
    }
    default:
      throw StreamError("value stream: unknown argument type");
  }
}

}  // namespace kiv
