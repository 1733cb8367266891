/*
 * Pins the byte format of ValueStream and its behaviour at the edges. Numbers are four bytes, low
 * byte first, and a string is a count followed by its bytes; no type code is stored, so reads must
 * follow the order of the writes. The other tests check the refusals: short data, counts beyond
 * the data, full buffers, the wrong mode and unknown type codes all throw StreamError, and
 * whatever is compared afterwards must be unchanged.
 */
#include "format/value_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes a writer produces in a buffer of the given capacity.
Bytes Written(uint32_t capacity, const std::function<void(ValueStream&)>& write) {
  // Starts with the full capacity and is cut to BytesUsed, so comparing the result also compares
  // the length. A write that does not fit throws out of this helper.
  Bytes bytes(capacity);
  ValueStream writer(bytes.data(), capacity, STREAM_WRITE);
  write(writer);
  bytes.resize(writer.BytesUsed());
  return bytes;
}

TEST(ValueStreamTest, ByteLayoutOfEachValue) {
  struct Case {
    const char* name;
    std::function<void(ValueStream&)> write;
    Bytes expected;
  };
  const Case cases[] = {
      {"uint32 magic", [](ValueStream& s) { s.WriteUInt32(DATA_FILE_MAGIC); }, {0xF0, 0x5E, 0x06, 0x00}},
      {"uint32 max", [](ValueStream& s) { s.WriteUInt32(0xFFFFFFFF); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"string ab", [](ValueStream& s) { s.WriteString("ab"); }, {0x02, 0x00, 0x00, 0x00, 'a', 'b'}},
      {"empty string", [](ValueStream& s) { s.WriteString(""); }, {0x00, 0x00, 0x00, 0x00}},
      {"string with NUL inside", [](ValueStream& s) { s.WriteString(std::string("a\0b", 3)); },
       {0x03, 0x00, 0x00, 0x00, 'a', 0x00, 'b'}},
      {"int32 -2 carries no type code",
       [](ValueStream& s) {
         // The argument holds only the address, so v has to live until WriteArg returns. The bytes
         // FE FF FF FF are -2 in two's complement.
         int32_t v = -2;
         s.WriteArg(CallArg{ARG_INT32, &v});
       },
       {0xFE, 0xFF, 0xFF, 0xFF}},
      {"int32 0x12345678",
       [](ValueStream& s) {
         int32_t v = 0x12345678;
         s.WriteArg(CallArg{ARG_INT32, &v});
       },
       {0x78, 0x56, 0x34, 0x12}},
      {"values follow one another",
       [](ValueStream& s) {
         s.WriteUInt32(1);
         s.WriteString("x");
         s.WriteUInt32(2);
       },
       {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'x', 0x02, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 64 bytes are ample: the longest row writes 13.
    EXPECT_EQ(Written(64, c.write), c.expected);
  }
}

TEST(ValueStreamTest, ReadsBackWhatTheWritersWrote) {
  const std::string longText(1000, 'q');
  const Bytes bytes = Written(2048, [&](ValueStream& s) {
    s.WriteUInt32(DATA_FILE_MAGIC);
    s.WriteString("");
    s.WriteString(longText);
    // The smallest int32 has only the top bit set, so a value damaged by a sign or width
    // conversion would show.
    int32_t negative = std::numeric_limits<int32_t>::min();
    s.WriteArg(CallArg{ARG_INT32, &negative});
    s.WriteUInt32(7);
  });

  ValueStream reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
  uint32_t magic = 0, seven = 0;
  std::string empty = "previous", text;
  int32_t negative = 0;
  reader.ReadUInt32(magic);
  reader.ReadString(empty);
  reader.ReadString(text);
  reader.ReadArg(CallArg{ARG_INT32, &negative});
  reader.ReadUInt32(seven);
  EXPECT_EQ(magic, DATA_FILE_MAGIC);
  EXPECT_EQ(empty, "") << "an empty string replaces the previous contents";
  EXPECT_EQ(text, longText);
  EXPECT_EQ(negative, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(seven, 7u);
  // Everything was consumed: 4 + 4 + 1004 + 4 + 4 = 1020 bytes. One more read must therefore
  // throw.
  EXPECT_EQ(reader.BytesUsed(), bytes.size());
  EXPECT_THROW(reader.ReadUInt32(seven), StreamError);
}

TEST(ValueStreamTest, UInt32CutShortThrows) {
  const Bytes bytes = Written(4, [](ValueStream& s) { s.WriteUInt32(0x01020304); });
  // All four bytes lie in the buffer in every round; only the length given to the reader is short,
  // so a read that ignored it would succeed.
  for (uint32_t valid = 0; valid < 4; ++valid) {
    SCOPED_TRACE("valid bytes: " + std::to_string(valid));
    ValueStream reader(bytes.data(), valid);
    uint32_t value = 99;
    EXPECT_THROW(reader.ReadUInt32(value), StreamError);
    EXPECT_EQ(value, 99u);
  }
}

// A count that the remaining bytes cannot hold must fail before the string
// grows: a hostile count near 4 GiB would otherwise allocate first.
TEST(ValueStreamTest, StringCountBeyondTheDataThrowsWithoutTouchingTheTarget) {
  const std::string body = "payload";
  struct Case {
    const char* name;
    uint32_t count;
    bool fits;
  };
  const uint32_t remaining = static_cast<uint32_t>(body.size());
  // Adding the 4 bytes already read to 0xFFFFFFFF wraps to 3, so the check has to compare the
  // count with what is left.
  const Case cases[] = {
      {"0x7FFFFFFF", 0x7FFFFFFF, false},
      {"0xFFFFFFFF", 0xFFFFFFFF, false},
      {"one more than remains", remaining + 1, false},
      {"exactly what remains", remaining, true},
      {"zero", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = Written(64, [&](ValueStream& s) {
      // Count and text are written separately, since WriteString would only produce a true count.
      s.WriteUInt32(c.count);
      s.WriteUInt32(0x64636261);  // "abcd"
      s.WriteUInt32(0x00676665);  // "efg" and a NUL
    });
    // 12 bytes were written but 11 are declared valid. The count of 8 would thus find its last
    // byte in memory, and only the declared length refuses it.
    const uint32_t valid = 4 + remaining;
    ValueStream reader(bytes.data(), valid);
    std::string value = "untouched";
    if (c.fits) {
      reader.ReadString(value);
      // A count of 0 gives an empty string here, so even then the old contents are replaced.
      EXPECT_EQ(value, std::string("abcdefg").substr(0, c.count));
      EXPECT_EQ(reader.BytesUsed(), 4 + c.count);
    } else {
      EXPECT_THROW(reader.ReadString(value), StreamError);
      EXPECT_EQ(value, "untouched");
    }
  }
}

// A refused write leaves the stream as it was: no byte, no position, no
// remaining capacity changes, so a caller may catch and write something
// smaller in its place.
TEST(ValueStreamTest, RefusedWriteThrowsAndChangesNothing) {
  struct Case {
    const char* name;
    uint32_t capacity;
    std::function<void(ValueStream&)> before;  // succeeds
    std::function<void(ValueStream&)> refused;
  };
  int32_t value = 5;
  const auto nothing = [](ValueStream&) {};
  const auto one = [](ValueStream& s) { s.WriteUInt32(1); };
  // A string needs room for count and text together, and that has to be known before the count
  // goes out. With capacity 10 and one number written, 6 bytes are left and "abc" needs 7;
  // checking piece by piece would leave a stray count behind.
  const Case cases[] = {
      {"uint32 into 3 bytes", 3, nothing, [](ValueStream& s) { s.WriteUInt32(1); }},
      {"int32 arg into 3 bytes", 3, nothing, [&](ValueStream& s) { s.WriteArg(CallArg{ARG_INT32, &value}); }},
      {"arg of an unknown type", 8, nothing, [&](ValueStream& s) { s.WriteArg(CallArg{ARG_INT32 + 1, &value}); }},
      {"empty string into 3 bytes", 3, nothing, [](ValueStream& s) { s.WriteString(""); }},
      {"count fits, text does not", 6, nothing, [](ValueStream& s) { s.WriteString("abc"); }},
      {"count fits, text one byte short", 10, one, [](ValueStream& s) { s.WriteString("abc"); }},
      {"text alone would fit, count does not", 7, one, [](ValueStream& s) { s.WriteString("ab"); }},
      {"second value does not fit", 6, one, [](ValueStream& s) { s.WriteUInt32(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 8 extra bytes catch a write past the capacity the stream was told.
    Bytes bytes(c.capacity + 8, 0xAA);
    ValueStream writer(bytes.data(), c.capacity, STREAM_WRITE);
    c.before(writer);
    // Taken after the preparing write, which is meant to succeed and change things.
    const Bytes bytesBefore = bytes;
    const uint32_t usedBefore = writer.BytesUsed();
    const uint32_t leftBefore = writer.BytesLeft();
    EXPECT_THROW(c.refused(writer), StreamError);
    EXPECT_EQ(bytes, bytesBefore);
    EXPECT_EQ(writer.BytesUsed(), usedBefore);
    EXPECT_EQ(writer.BytesLeft(), leftBefore);
  }
}

TEST(ValueStreamTest, OperationOfTheOtherModeThrows) {
  struct Case {
    const char* name;
    StreamMode mode;
    std::function<void(ValueStream&)> operation;
  };
  uint32_t number = 0;
  std::string text;
  int32_t value = 0;
  const Case cases[] = {
      {"ReadUInt32 when writing", STREAM_WRITE, [&](ValueStream& s) { s.ReadUInt32(number); }},
      {"ReadString when writing", STREAM_WRITE, [&](ValueStream& s) { s.ReadString(text); }},
      {"ReadArg when writing", STREAM_WRITE, [&](ValueStream& s) { s.ReadArg(CallArg{ARG_INT32, &value}); }},
      {"WriteUInt32 when reading", STREAM_READ, [](ValueStream& s) { s.WriteUInt32(1); }},
      {"WriteString when reading", STREAM_READ, [](ValueStream& s) { s.WriteString("a"); }},
      {"WriteArg when reading", STREAM_READ, [&](ValueStream& s) { s.WriteArg(CallArg{ARG_INT32, &value}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Good for either kind of read: the number 1, or a string of one byte. Eight bytes also leave
    // room for each write, so only the mode can cause the refusal.
    Bytes bytes = Written(16, [](ValueStream& s) {
      s.WriteUInt32(1);
      s.WriteUInt32(0);
    });
    const Bytes before = bytes;
    ValueStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), c.mode);
    EXPECT_THROW(c.operation(stream), StreamError);
    EXPECT_EQ(bytes, before) << "a failed operation must not write";
  }
}

TEST(ValueStreamTest, UnknownTypeCodeThrowsInBothDirections) {
  for (uint16_t typeCode : {uint16_t{0}, uint16_t{1}, uint16_t{3}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE("type code " + std::to_string(typeCode));
    int32_t value = 1234;
    // Room and data suffice for one int32, so only the type code can be the cause. A read that
    // went ahead would store 0 in value.
    Bytes bytes(8, 0);
    ValueStream writer(bytes.data(), 8, STREAM_WRITE);
    EXPECT_THROW(writer.WriteArg(CallArg{typeCode, &value}), StreamError);
    EXPECT_EQ(writer.BytesUsed(), 0u);

    ValueStream reader(bytes.data(), 8);
    EXPECT_THROW(reader.ReadArg(CallArg{typeCode, &value}), StreamError);
    EXPECT_EQ(value, 1234);
  }
}

}  // namespace
}  // namespace kiv
