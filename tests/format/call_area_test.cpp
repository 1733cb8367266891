/*
 * Feeds DecodeCallAnswer a status, a byte count and a data field, and checks the result along with
 * the two integers its output list points at. The byte count is set apart from what the field
 * really holds, so a row can claim too little or too much. A refused answer may still have filled
 * the first output, as the row with 4 bytes shows.
 */
#include "format/call_area.h"

#include <gtest/gtest.h>

#include <memory>

#include "format/value_stream.h"

namespace kiv {
namespace {

// The data field lives in a heap block of exactly CALL_DATA_CAPACITY bytes,
// so AddressSanitizer reports any read past it.
struct Answer {
  std::unique_ptr<uint8_t[]> field{new uint8_t[CALL_DATA_CAPACITY]()};
  explicit Answer(uint32_t values) {
    ValueStream out(field.get(), CALL_DATA_CAPACITY, STREAM_WRITE);
    // Values run 100, 101 and so on, 4 bytes each; 264 of them take 1056 bytes.
    for (uint32_t i = 0; i < values; ++i) out.WriteUInt32(100 + i);
  }
};

TEST(CallAreaTest, DecodeCallAnswerRefusesWhatTheAnswerCannotBack) {
  struct Case {
    const char* name;
    int32_t status;
    uint32_t dataSize;
    uint32_t valuesInField;
    bool expected;
    int32_t first, second;  // the two outputs afterwards (-7: untouched)
  };
  const Case cases[] = {
      {"complete answer", 0, 8, 2, true, 100, 101},
      {"positive status counts as carried out", 5, 8, 2, true, 100, 101},
      {"surplus bytes ignored", 0, 12, 3, true, 100, 101},
      {"negative status leaves outputs untouched", -1, 8, 2, false, -7, -7},
      {"short answer keeps what was there", 0, 4, 2, false, 100, -7},
      {"zero bytes writes nothing", 0, 0, 2, false, -7, -7},
      {"full data field", 0, CALL_DATA_CAPACITY, 264, true, 100, 101},
      {"one byte past the data field", 0, CALL_DATA_CAPACITY + 1, 264, false, -7, -7},
      {"hostile byte count", 0, 0xFFFFFFFFu, 264, false, -7, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer(c.valuesInField);
    // -7 is never among the answer's values, so an output still holding it was not written.
    int32_t first = -7, second = -7;
    CallArgList outputs;
    outputs.Add(ARG_INT32, &first);
    outputs.Add(ARG_INT32, &second);
    EXPECT_EQ(DecodeCallAnswer(c.status, c.dataSize, answer.field.get(), outputs), c.expected);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

}  // namespace
}  // namespace kiv
