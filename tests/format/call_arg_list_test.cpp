/*
 * Covers the use of a CallArgList: entries go in by type code and address, Encode reads the values
 * through those addresses into a buffer, and Decode writes a response back through them. The
 * variables must therefore stay in place until the last call. Encode takes the capacity in its
 * size argument and replaces it with the bytes used only on success; Decode keeps the values it
 * stored before it failed.
 */
#include "format/call_arg_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/value_stream.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// The data field of the shared call area.
constexpr uint32_t kCallAreaCapacity = 1056;

// The loop number serves as type code, which Add accepts without complaint, so each entry can be
// told from its neighbours. Every tenth round also adds to the second list from the far end: i =
// 10 stores the address of values[989], which is entry 1 there.
TEST(CallArgListTest, IterationFollowsAddOrderAcrossGrowth) {
  std::vector<int32_t> values(1000);
  CallArgList inputs;
  CallArgList outputs;
  for (size_t i = 0; i < values.size(); ++i) {
    inputs.Add(static_cast<uint16_t>(i), &values[i]);
    if (i % 10 == 0) outputs.Add(ARG_INT32, &values[values.size() - 1 - i]);
  }

  ASSERT_EQ(inputs.size(), values.size());
  size_t index = 0;
  for (const CallArg& arg : inputs) {
    ASSERT_EQ(arg.typeCode, static_cast<uint16_t>(index)) << "entry " << index;
    ASSERT_EQ(arg.valuePtr, &values[index]) << "entry " << index;
    ++index;
  }

  ASSERT_EQ(outputs.size(), 100u) << "adding to one list must not change the other";
  index = 0;
  for (const CallArg& arg : outputs) {
    ASSERT_EQ(arg.valuePtr, &values[values.size() - 1 - index * 10]) << "output entry " << index;
    ++index;
  }
}

TEST(CallArgListTest, EncodeAgainstTheCapacity) {
  struct Case {
    const char* name;
    uint32_t ints;
    uint32_t capacity;
    bool encodes;
  };
  // At 4 bytes an int, 264 take 1056 bytes and fill the area, while 265 would need 1060.
  const Case cases[] = {
      {"fills the call area exactly", 264, kCallAreaCapacity, true},
      {"one int more than the call area holds", 265, kCallAreaCapacity, false},
      {"typical three values", 3, kCallAreaCapacity, true},
      {"empty list", 0, kCallAreaCapacity, true},
      {"empty list, no capacity", 0, 0, true},
      {"one int, three bytes", 1, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sized before any address is taken; growing it later could leave the list with dangling
    // pointers.
    std::vector<int32_t> values(c.ints);
    CallArgList inputs;
    for (uint32_t i = 0; i < c.ints; ++i) {
      // Spreads the values over all four bytes and both signs: i = 1 gives 0x00FFFFFF, and i = 256
      // wraps to -256.
      values[i] = static_cast<int32_t>(0x01000000u * i - i);
      inputs.Add(ARG_INT32, &values[i]);
    }
    // The 16 spare bytes keep area[size] inside the vector even when 1056 bytes are used.
    Bytes area(kCallAreaCapacity + 16, 0xAA);
    uint32_t size = c.capacity;
    ASSERT_EQ(inputs.Encode(area.data(), size), c.encodes);
    if (!c.encodes) {
      EXPECT_EQ(size, c.capacity) << "the size keeps the capacity on failure";
      continue;
    }
    EXPECT_EQ(size, c.ints * 4);
    EXPECT_EQ(area[size], 0xAA) << "nothing written after the encoding";

    ValueStream reader(area.data(), size);
    for (uint32_t i = 0; i < c.ints; ++i) {
      uint32_t decoded = 0;
      reader.ReadUInt32(decoded);
      ASSERT_EQ(static_cast<int32_t>(decoded), values[i]) << "value " << i;
    }
  }
}

TEST(CallArgListTest, EncodeSendsTheValueHeldAtEncodeTime) {
  int32_t processId = 100;
  int32_t argument = 200;
  CallArgList inputs;
  inputs.Add(ARG_INT32, &processId);
  inputs.Add(ARG_INT32, &argument);
  // Changed after Add: a list that copied values would send 100 and 200.
  processId = 4242;
  argument = -7;

  Bytes area(kCallAreaCapacity);
  uint32_t size = kCallAreaCapacity;
  ASSERT_TRUE(inputs.Encode(area.data(), size));
  ASSERT_EQ(size, 8u);
  ValueStream reader(area.data(), size);
  uint32_t first = 0, second = 0;
  reader.ReadUInt32(first);
  reader.ReadUInt32(second);
  EXPECT_EQ(first, 4242u);
  EXPECT_EQ(static_cast<int32_t>(second), -7);
}

TEST(CallArgListTest, EncodeFailsOnAnUnknownTypeCode) {
  int32_t a = 1, b = 2, c = 3;
  CallArgList inputs;
  inputs.Add(ARG_INT32, &a);
  // The bad entry sits between two good ones. The buffer's contents are left unchecked, as the
  // first value may already be in it.
  inputs.Add(7, &b);
  inputs.Add(ARG_INT32, &c);
  Bytes area(kCallAreaCapacity);
  uint32_t size = kCallAreaCapacity;
  EXPECT_FALSE(inputs.Encode(area.data(), size));
  EXPECT_EQ(size, kCallAreaCapacity);
}

// Three outputs as a command's answer fills them; the platform writes the
// response with the stream's writers.
TEST(CallArgListTest, DecodeStoresWhatTheResponseHolds) {
  const int32_t kBefore = 0x5A5A5A5A;
  Bytes response(kCallAreaCapacity);
  {
    ValueStream platform(response.data(), kCallAreaCapacity, STREAM_WRITE);
    platform.WriteUInt32(11);
    platform.WriteUInt32(static_cast<uint32_t>(-22));
    platform.WriteUInt32(33);
    platform.WriteUInt32(44);
    platform.WriteUInt32(55);
  }
  struct Case {
    const char* name;
    // The buffer holds all five values in every row, so a decoder that read past validBytes would
    // store a real value where kBefore is expected.
    uint32_t validBytes;
    bool decodes;
    int32_t expected[3];
  };
  const Case cases[] = {
      {"exact", 12, true, {11, -22, 33}},
      {"surplus bytes ignored", 20, true, {11, -22, 33}},
      {"stops inside the second value", 6, false, {11, kBefore, kBefore}},
      {"stops after the second value", 8, false, {11, -22, kBefore}},
      {"ends inside the first value", 3, false, {kBefore, kBefore, kBefore}},
      {"zero bytes", 0, false, {kBefore, kBefore, kBefore}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t outputs[3] = {kBefore, kBefore, kBefore};
    CallArgList outputList;
    // By reference, since a copy would hand the list the address of the loop variable.
    for (int32_t& output : outputs) outputList.Add(ARG_INT32, &output);
    EXPECT_EQ(outputList.Decode(response.data(), c.validBytes), c.decodes);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(outputs[i], c.expected[i]) << "output " << i;
  }
}

TEST(CallArgListTest, DecodeStopsAtAnUnknownTypeCode) {
  Bytes response(12);
  {
    ValueStream platform(response.data(), 12, STREAM_WRITE);
    for (uint32_t v : {1u, 2u, 3u}) platform.WriteUInt32(v);
  }
  int32_t a = 0, b = 0, c = 0;
  CallArgList outputs;
  outputs.Add(ARG_INT32, &a);
  // Decoding has to stop here rather than skip: going on would put 2 or 3 into c.
  outputs.Add(0, &b);
  outputs.Add(ARG_INT32, &c);
  EXPECT_FALSE(outputs.Decode(response.data(), 12));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace kiv
