/*
 * Checks the bytes that EncodeUseKivFile produces and what DecodeUseKivFile makes of whole,
 * damaged and oversized input. The encoder supplies the good file, and small helpers cut, extend
 * or rebuild it for the table rows. Every row decodes into a string that already holds text, which
 * shows whether a refused file leaves the caller's path alone.
 */
#include "config/use_kiv_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {
namespace {

TEST(UseKivFileTest, EncodesMagicThenLengthPrefixedText) {
  const std::vector<uint8_t> bytes = EncodeUseKivFile("C:\\P.exe");
  const std::vector<uint8_t> expected = {
      0xF0, 0x5E, 0x06, 0x00,                  // DATA_FILE_MAGIC
      0x08, 0x00, 0x00, 0x00,                  // 8 bytes of text follow
      'C', ':', '\\', 'P', '.', 'e', 'x', 'e',  // no terminator
  };
  EXPECT_EQ(bytes, expected);
}

// Builds by hand what EncodeUseKivFile does not: a well-formed file under another magic. The
// buffer is exactly 4 bytes of magic, 4 of count and the text, so the magic is the only reason to
// refuse it.
std::vector<uint8_t> WithMagic(uint32_t magic, const std::string& text) {
  std::vector<uint8_t> bytes(8 + text.size());
  ValueStream writer(bytes.data(), static_cast<uint32_t>(bytes.size()), STREAM_WRITE);
  writer.WriteUInt32(magic);
  writer.WriteString(text);
  return bytes;
}

// Ends right after the count, 8 bytes in all. With 0xFFFFFFFF, position 8 plus the count wraps to
// 7 in 32 bits, so a bounds check made by adding would accept it.
std::vector<uint8_t> WithLengthOnly(uint32_t length) {
  return EncodeDataFile([&](ValueStream& writer) { writer.WriteUInt32(length); });
}

// Takes a copy, so the shared original stays whole. The count must not exceed the size, since
// resize would then pad with zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

std::vector<uint8_t> Append(std::vector<uint8_t> bytes, const std::string& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

struct DecodeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  DataFileResult expectedResult;
  std::string expectedPath;  // what the caller's string holds afterwards
};

TEST(UseKivFileTest, DecodesTheStoredPathOnlyWhenItIsWhole) {
  const std::string kBefore = "held before";
  const std::string kPath = "C:\\Kiv\\KivPlatform.exe";
  const std::string kHighBytes = "C:\\\xC4\xE9\xFF\\KivPlatform.exe";
  const std::vector<uint8_t> whole = EncodeUseKivFile(kPath);
  // Fewer than 4 bytes cannot show the magic and give kNotDataFile; from 4 bytes on, missing data
  // gives kTruncated.
  const DecodeCase cases[] = {
      {"whole file", whole, DataFileResult::kComplete, kPath},
      {"bytes after the string ignored", Append(whole, std::string(1000, 'x')), DataFileResult::kComplete, kPath},
      {"empty stored path", EncodeUseKivFile(""), DataFileResult::kComplete, ""},
      {"8-bit text kept byte for byte", EncodeUseKivFile(kHighBytes), DataFileResult::kComplete, kHighBytes},
      {"magic one more", WithMagic(DATA_FILE_MAGIC + 1, kPath), DataFileResult::kNotDataFile, kBefore},
      {"magic byte-swapped", WithMagic(0xF05E0600, kPath), DataFileResult::kNotDataFile, kBefore},
      {"empty file", {}, DataFileResult::kNotDataFile, kBefore},
      {"ends inside the magic", Cut(whole, 3), DataFileResult::kNotDataFile, kBefore},
      {"magic only", Cut(whole, 4), DataFileResult::kTruncated, kBefore},
      {"ends inside the length", Cut(whole, 6), DataFileResult::kTruncated, kBefore},
      {"ends before the text", Cut(whole, 8), DataFileResult::kTruncated, kBefore},
      {"ends inside the text", Cut(whole, whole.size() - 1), DataFileResult::kTruncated, kBefore},
      {"length beyond any file", WithLengthOnly(0xFFFFFFFF), DataFileResult::kTruncated, kBefore},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string storedPath = kBefore;
    EXPECT_EQ(DecodeUseKivFile(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), storedPath),
              c.expectedResult);
    EXPECT_EQ(storedPath, c.expectedPath);
  }
}

TEST(UseKivFileTest, EncodingMustFitTheReadLimit) {
  // Magic and count take 8 bytes, so this text makes a file of exactly DATA_FILE_READ_LIMIT bytes.
  // One character more has to fail while encoding.
  const size_t largestText = DATA_FILE_READ_LIMIT - 8;
  const std::vector<uint8_t> full = EncodeUseKivFile(std::string(largestText, 'p'));
  EXPECT_EQ(full.size(), DATA_FILE_READ_LIMIT);
  std::string storedPath;
  EXPECT_EQ(DecodeUseKivFile(full.data(), static_cast<uint32_t>(full.size()), storedPath),
            DataFileResult::kComplete);
  EXPECT_EQ(storedPath.size(), largestText);

  EXPECT_THROW(EncodeUseKivFile(std::string(largestText + 1, 'p')), StreamError);
}

}  // namespace
}  // namespace kiv
