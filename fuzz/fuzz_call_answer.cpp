// Decodes a platform answer the way the call transport does, then runs a
// program of value stream reads over the same data field and writes what was
// read back through the stream's writer. The data field lives in a heap block
// of exactly CALL_DATA_CAPACITY bytes, so AddressSanitizer reports any read
// past it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "call_answer_input.h"
#include "format/call_arg_list.h"
#include "format/value_stream.h"
#include "fuzz_check.h"

namespace kiv {
namespace fuzz {
namespace {

uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A heap block of exactly count bytes (one spare byte is never handed out
// when count is 0, so that the pointer stays valid).
std::unique_ptr<uint8_t[]> ExactBlock(size_t count) { return std::unique_ptr<uint8_t[]>(new uint8_t[count ? count : 1]); }

// Each output in its own 4-byte heap block, so that a decode writing more
// than an ARG_INT32 is caught.
struct OutputVariables {
  std::unique_ptr<int32_t> storage[3];
  CallArgList list;

  static int32_t Untouched(uint32_t i) { return static_cast<int32_t>(0x5A5A0000u + i); }

  explicit OutputVariables(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      storage[i].reset(new int32_t(Untouched(i)));
      list.Add(ARG_INT32, storage[i].get());
    }
  }
};

// The transport's decode step, DecodeCallAnswer: an answer whose data_size
// exceeds the data field is refused without reading; otherwise Decode runs
// over data_size bytes in place.
void CheckAnswerDecode(const uint8_t* field, const CallAnswerInput& input) {
  OutputVariables outputs(input.outputCount);
  const bool decoded = DecodeCallAnswer(0, input.dataSize, field, outputs.list);

  const bool fits = input.dataSize <= kCallDataCapacity;
  const uint32_t complete = fits ? std::min(input.outputCount, input.dataSize / 4) : 0;
  KIV_FUZZ_CHECK(decoded == (fits && complete == input.outputCount), "Decode succeeds exactly when every output is there");
  for (uint32_t i = 0; i < input.outputCount; ++i) {
    const int32_t expected = i < complete ? static_cast<int32_t>(LoadLE32(field + 4 * i)) : OutputVariables::Untouched(i);
    KIV_FUZZ_CHECK(*outputs.storage[i] == expected, "outputs before the failure are stored, those after it untouched");
  }
}

// Encoding the same number of inputs into a capacity of exactly capacity
// bytes: true and the byte count when they fit, false and the capacity kept
// when not.
void CheckEncode(const uint8_t* field, uint32_t capacity, uint32_t inputCount) {
  int32_t values[3];
  CallArgList inputs;
  for (uint32_t i = 0; i < inputCount; ++i) {
    values[i] = static_cast<int32_t>(LoadLE32(field + 4 * i));
    inputs.Add(ARG_INT32, &values[i]);
  }
  std::unique_ptr<uint8_t[]> block = ExactBlock(capacity);
  uint32_t size = capacity;
  const bool encoded = inputs.Encode(block.get(), size);
  const bool fits = 4 * inputCount <= capacity;
  KIV_FUZZ_CHECK(encoded == fits, "Encode succeeds exactly when the inputs fit");
  if (!encoded) {
    KIV_FUZZ_CHECK(size == capacity, "a failed Encode keeps the capacity in the size variable");
    return;
  }
  KIV_FUZZ_CHECK(size == 4 * inputCount, "Encode reports the bytes it wrote");
  KIV_FUZZ_CHECK(std::memcmp(block.get(), field, size) == 0, "an ARG_INT32 is its four bytes, LSB first");
}

struct ReadValue {
  bool isString = false;
  uint32_t number = 0;
  std::string text;
};

// Runs the operations until the first one that fails, checking each against
// the encoding; returns what was read.
std::vector<ReadValue> ReadSequence(const uint8_t* field, uint32_t valid, const uint8_t* ops, size_t opCount,
                                    uint32_t& consumed) {
  ValueStream reader(field, valid);
  std::vector<ReadValue> values;
  uint64_t position = 0;
  for (size_t i = 0; i < opCount; ++i) {
    const uint8_t kind = ops[i] & 3u;
    const uint16_t typeCode = kind == kOpReadTypedArg ? static_cast<uint16_t>(ops[i] >> 2) : ARG_INT32;
    const bool numberFits = position + 4 <= valid;
    ReadValue value;
    bool expectOk = numberFits;
    uint64_t length = 4;
    if (kind == kOpReadString && numberFits) {
      length += LoadLE32(field + position);
      expectOk = position + length <= valid;
    }
    if (kind == kOpReadTypedArg && typeCode != ARG_INT32) expectOk = false;

    const int32_t kUntouched = 0x7E7E7E7E;
    std::unique_ptr<int32_t> argStorage(new int32_t(kUntouched));
    bool threw = false;
    try {
      switch (kind) {
        case kOpReadUInt32:
          reader.ReadUInt32(value.number);
          break;
        case kOpReadString:
          reader.ReadString(value.text);
          value.isString = true;
          break;
        default:
          reader.ReadArg(CallArg{typeCode, argStorage.get()});
          value.number = static_cast<uint32_t>(*argStorage);
          break;
      }
    } catch (const StreamError& e) {
      (void)e;
      threw = true;
    }
    KIV_FUZZ_CHECK(threw == !expectOk, "a read fails exactly when its value runs past the valid bytes or its type is unknown");
    if (threw) {
      KIV_FUZZ_CHECK(*argStorage == kUntouched, "a failed ReadArg stores nothing");
      break;
    }
    if (value.isString) {
      KIV_FUZZ_CHECK(value.text.size() == length - 4, "ReadString yields the counted bytes");
      KIV_FUZZ_CHECK(std::memcmp(value.text.data(), field + position + 4, value.text.size()) == 0,
                     "ReadString yields the bytes after the count");
    } else {
      KIV_FUZZ_CHECK(value.number == LoadLE32(field + position), "numbers are four bytes, LSB first");
    }
    position += length;
    KIV_FUZZ_CHECK(reader.BytesUsed() == position, "the position advances by each value's length");
    values.push_back(std::move(value));
  }
  consumed = static_cast<uint32_t>(position);
  return values;
}

// Writes values until the first StreamError; returns how many were written.
size_t WriteAll(ValueStream& writer, const std::vector<ReadValue>& values) {
  size_t written = 0;
  try {
    for (const ReadValue& value : values) {
      if (value.isString) {
        writer.WriteString(value.text);
      } else {
        writer.WriteUInt32(value.number);
      }
      ++written;
    }
  } catch (const StreamError& e) {
    (void)e;
  }
  return written;
}

bool WriteThrows(ValueStream& writer, bool asString) {
  try {
    if (asString) {
      writer.WriteString(std::string());
    } else {
      writer.WriteUInt32(0);
    }
  } catch (const StreamError& e) {
    (void)e;
    return true;
  }
  return false;
}

// Writing back what was read reproduces the bytes read and fills a capacity
// of exactly that size, after which no value fits; one byte less capacity
// fails at the last value.
void CheckWriteBack(const uint8_t* field, const std::vector<ReadValue>& values, uint32_t consumed) {
  std::unique_ptr<uint8_t[]> exact = ExactBlock(consumed);
  ValueStream writer(exact.get(), consumed, STREAM_WRITE);
  KIV_FUZZ_CHECK(WriteAll(writer, values) == values.size(), "values fit where they were read from");
  KIV_FUZZ_CHECK(writer.BytesUsed() == consumed, "writing back uses the bytes that reading consumed");
  KIV_FUZZ_CHECK(consumed == 0 || std::memcmp(exact.get(), field, consumed) == 0,
                 "writing back what was read gives the same bytes");
  KIV_FUZZ_CHECK(WriteThrows(writer, false) && WriteThrows(writer, true), "a full stream takes no further value");

  if (consumed > 0) {
    std::unique_ptr<uint8_t[]> shortBlock = ExactBlock(consumed - 1);
    ValueStream shortWriter(shortBlock.get(), consumed - 1, STREAM_WRITE);
    KIV_FUZZ_CHECK(WriteAll(shortWriter, values) == values.size() - 1, "one byte less capacity fails at the last value");
  }
}

}  // namespace
}  // namespace fuzz
}  // namespace kiv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv::fuzz;
  CallAnswerInput input;
  if (!ParseCallAnswerInput(data, size, input)) return 0;

  std::unique_ptr<uint8_t[]> field = ExactBlock(kCallDataCapacity);
  std::memset(field.get(), 0, kCallDataCapacity);
  std::memcpy(field.get(), input.field, std::min<size_t>(input.fieldCount, kCallDataCapacity));

  CheckAnswerDecode(field.get(), input);

  const uint32_t valid = std::min(input.dataSize, kCallDataCapacity);
  CheckEncode(field.get(), valid, input.outputCount);

  uint32_t consumed = 0;
  const std::vector<ReadValue> values = ReadSequence(field.get(), valid, input.ops, input.opCount, consumed);
  CheckWriteBack(field.get(), values, consumed);
  return 0;
}
