/*
 * Checks the frame around a data file: a magic number, then a payload that the caller's function
 * reads or writes through a ValueStream. Decoding compares the magic first and calls the function
 * only if it matches; a read that runs short inside the function comes back as kTruncated, with
 * the values read before it kept. DATA_FILE_READ_LIMIT bounds both directions: encoding refuses to
 * exceed it and decoding does not look beyond it.
 */
#include "format/data_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// A payload of one number and one string, as the data files carry.
struct Payload {
  // The defaults double as the expected values of rows in which the payload function never gets
  // that far.
  uint32_t number = 0;
  std::string text = "unset";
  int calls = 0;
};

DataFileResult DecodeInto(const Bytes& bytes, Payload& payload) {
  return DecodeDataFile(bytes.data(), static_cast<uint32_t>(bytes.size()), [&](ValueStream& reader) {
    // Counted before the reads, because either of them may throw and leave the function.
    ++payload.calls;
    reader.ReadUInt32(payload.number);
    reader.ReadString(payload.text);
  });
}

Bytes WithPayload(uint32_t number, const std::string& text) {
  return EncodeDataFile([&](ValueStream& writer) {
    writer.WriteUInt32(number);
    writer.WriteString(text);
  });
}

// A file larger than the read limit, which EncodeDataFile cannot produce:
// magic, number, text, then filler up to totalSize.
Bytes OversizedFile(uint32_t textSize, uint32_t totalSize) {
  Bytes bytes(totalSize, 0xEE);
  ValueStream writer(bytes.data(), totalSize, STREAM_WRITE);
  writer.WriteUInt32(DATA_FILE_MAGIC);
  writer.WriteUInt32(9);
  writer.WriteString(std::string(textSize, 't'));
  return bytes;
}

Bytes Truncated(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(DataFileTest, DecodesTheEnvelopeAndItsPayload) {
  const Bytes good = WithPayload(7, "C:\\Kiv\\KivPlatform.exe");
  Bytes wrongMagic = good;
  // Overwrites the first 4 bytes alone, so the payload behind the wrong magic is still good.
  ValueStream(wrongMagic.data(), 4, STREAM_WRITE).WriteUInt32(DATA_FILE_MAGIC + 1);
  Bytes surplus = good;
  surplus.insert(surplus.end(), 100, 0xCC);

  // 4 magic + 4 number + 4 count + text = exactly the read limit.
  const uint32_t fillingText = DATA_FILE_READ_LIMIT - 12;

  struct Case {
    const char* name;
    Bytes bytes;
    DataFileResult result;
    int payloadCalls;
    // Stays 7 when only the string is cut, as the number was read first and nothing is rolled
    // back.
    uint32_t number;
    std::string text;
  };
  // In the last two rows the text lies wholly inside the 70000 bytes; one byte more of it crosses
  // the read limit, and that alone turns kComplete into kTruncated.
  const Case cases[] = {
      {"complete", good, DataFileResult::kComplete, 1, 7, "C:\\Kiv\\KivPlatform.exe"},
      {"surplus bytes ignored", surplus, DataFileResult::kComplete, 1, 7, "C:\\Kiv\\KivPlatform.exe"},
      {"magic plus one", wrongMagic, DataFileResult::kNotDataFile, 0, 0, "unset"},
      {"empty", Bytes{}, DataFileResult::kNotDataFile, 0, 0, "unset"},
      {"ends inside the magic", Truncated(good, 3), DataFileResult::kNotDataFile, 0, 0, "unset"},
      {"magic only", Truncated(good, 4), DataFileResult::kTruncated, 1, 0, "unset"},
      {"ends inside the string", Truncated(good, good.size() - 1), DataFileResult::kTruncated, 1, 7, "unset"},
      {"longer than the limit, payload ends at the limit", OversizedFile(fillingText, 70000),
       DataFileResult::kComplete, 1, 9, std::string(fillingText, 't')},
      {"payload runs one byte past the limit", OversizedFile(fillingText + 1, 70000), DataFileResult::kTruncated, 1,
       9, "unset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Payload payload;
    EXPECT_EQ(DecodeInto(c.bytes, payload), c.result);
    EXPECT_EQ(payload.calls, c.payloadCalls);
    EXPECT_EQ(payload.number, c.number);
    EXPECT_EQ(payload.text, c.text);
  }
}

TEST(DataFileTest, EncodeStartsWithTheMagicAndRefusesWhatExceedsTheLimit) {
  const Bytes bytes = EncodeDataFile([](ValueStream&) {});
  ASSERT_EQ(bytes.size(), 4u);
  uint32_t magic = 0;
  ValueStream(bytes.data(), 4).ReadUInt32(magic);
  EXPECT_EQ(magic, DATA_FILE_MAGIC);

  // Magic, number and count take 12 bytes, so the first text ends exactly at the limit and the
  // second one byte past it.
  EXPECT_NO_THROW(WithPayload(1, std::string(DATA_FILE_READ_LIMIT - 12, 'x')));
  EXPECT_THROW(WithPayload(1, std::string(DATA_FILE_READ_LIMIT - 11, 'x')), StreamError);
}

}  // namespace
}  // namespace kiv
