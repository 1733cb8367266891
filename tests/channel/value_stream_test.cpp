/*
 * Writes an integer and a string through ValueStream, compares the raw bytes, then reads them back
 * from the same buffer.
 */
#include "channel/value_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kiv {
namespace {

TEST(ValueStreamTest, WritesIntegersAndStringsLittleEndianWithByteCount) {
  std::vector<uint8_t> buf(32, 0xAA);
  ValueStream out(buf.data(), static_cast<uint32_t>(buf.size()), STREAM_WRITE);
  out.WriteUInt32(0x65EF0);
  out.WriteString("ab");
  // Four bytes of integer, four of length and two characters with no terminator.
  ASSERT_EQ(out.BytesUsed(), 10u);
  const uint8_t expected[] = {0xF0, 0x5E, 0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 'a', 'b'};
  EXPECT_EQ(0, std::memcmp(buf.data(), expected, sizeof expected));

  ValueStream in(buf.data(), out.BytesUsed());
  uint32_t magic = 0;
  std::string text;
  in.ReadUInt32(magic);
  in.ReadString(text);
  EXPECT_EQ(magic, DATA_FILE_MAGIC);
  EXPECT_EQ(text, "ab");
  // The reader was bounded by the ten bytes written, not the 32-byte buffer.
  EXPECT_THROW(in.ReadUInt32(magic), StreamError);
}

}  // namespace
}  // namespace kiv
