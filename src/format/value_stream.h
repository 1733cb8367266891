#pragma once
// The value stream: the one binary encoding shared by the call area, the
// platform process and both data files.
//
//   uint32     4 bytes, least significant byte first.
//   string     uint32 byte count n, then n bytes of 8-bit text; no
//              terminator. The text is in the ANSI code page of the reader.
//   call arg   the value alone, as its type code says; ARG_INT32 is a
//              uint32 holding the integer's two's-complement bits.
//
// Values follow one another from the first byte; there is no seeking.
// Every failure (writing past the capacity, reading past the valid bytes, an
// unknown type code, the wrong mode) throws StreamError. A refused write
// changes nothing: a string that does not fit leaves neither its count nor
// any byte behind, and the position stays. A string whose byte count exceeds
// the bytes that remain throws before anything is allocated.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "format/call_arg_list.h"

namespace kiv {

// First value of both data files.
constexpr uint32_t DATA_FILE_MAGIC = 0x65EF0;  // 417520

enum StreamMode : uint32_t {
  STREAM_WRITE = 0,
  STREAM_READ = 1,
};

class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ValueStream {
 public:
  // buffer must stay valid while the stream is used. size: the capacity when
  // writing, the number of valid bytes when reading.
  ValueStream(void* buffer, uint32_t size, StreamMode mode) noexcept
      : buffer_(static_cast<uint8_t*>(buffer)), size_(size), mode_(mode) {}
  ValueStream(const void* buffer, uint32_t size) noexcept
      : ValueStream(const_cast<void*>(buffer), size, STREAM_READ) {}

  void ReadUInt32(uint32_t& value);
  void ReadString(std::string& value);
  void ReadArg(const CallArg& arg);

  // The library itself writes only call arguments; the data file writers
  // (tests, tools, the reference platform) use WriteUInt32 and WriteString.
  void WriteUInt32(uint32_t value);
  void WriteString(const std::string& value);
  void WriteArg(const CallArg& arg);

  // Bytes written or read so far.
  uint32_t BytesUsed() const noexcept { return position_; }
  uint32_t BytesLeft() const noexcept { return size_ - position_; }

 private:
  const uint8_t* Take(uint32_t count);
  uint8_t* Reserve(uint32_t count);

  uint8_t* buffer_;
  uint32_t size_;
  uint32_t position_ = 0;
  StreamMode mode_;
};

}  // namespace kiv
