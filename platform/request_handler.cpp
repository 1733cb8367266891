/*
 * Turns the bytes of one request into a RequestOutcome, and that outcome into the bytes of the
 * answer. HandleRequest only reads the area: it checks the header, decodes the inputs and lets
 * CarryOut work on the registry. WriteAnswer later fills the same area from the outcome alone, so
 * the caller can trace, wait or exit between the two.
 */
#include "platform/request_handler.h"

#include <cstring>

#include "format/call_arg_list.h"
#include "format/value_stream.h"

namespace kiv::platform {
namespace {

size_t InputCount(int32_t command) { return command <= 1 ? 2 : 1; }

// The list holds pointers into values, so values must not be resized before Decode. inputs is
// assigned only after a full decode and stays empty on failure.
bool DecodeInputs(const uint8_t* data, uint32_t size, size_t count, std::vector<int32_t>& inputs) {
  std::vector<int32_t> values(count, 0);
  CallArgList list;
  for (int32_t& v : values) list.Add(ARG_INT32, &v);
  if (!list.Decode(data, size)) return false;
  inputs = std::move(values);
  return true;
}

// Signed overflow is undefined in C++, unsigned arithmetic wraps: 2147483647 + 1 gives
// -2147483648.
int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrappingSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The result comes first in each case, so the list is never empty; HandleRequest relies on this
// for outputs[0] and pop_back.
std::vector<int32_t> CarryOut(int32_t command, const std::vector<int32_t>& in, ClientRegistry& registry) {
  switch (command) {
    case 0:
      return {0, registry.Register(static_cast<uint32_t>(in[0]), static_cast<uint32_t>(in[1]))};
    case 1:
      return {0, WrappingAdd(in[0], in[1]), WrappingSubtract(in[0], in[1])};
    default:
      return {registry.IsRegistered(static_cast<uint32_t>(in[0])) ? 0 : RESULT_NOT_REGISTERED};
  }
}

}  // namespace

RequestOutcome HandleRequest(const uint8_t* area, const PlatformOptions& options, ClientRegistry& registry) {
  RequestOutcome out;
  std::memcpy(&out.command, area + COMMAND_STATUS_OFFSET, sizeof out.command);
  std::memcpy(&out.requestSize, area + DATA_SIZE_OFFSET, sizeof out.requestSize);

  auto refuse = [&out](Refusal why, int32_t status) {
    out.refusal = why;
    out.status = status;
    out.answerSize = 0;
    return out;
  };
  // Must precede the indexing of options.commands, which has only kCommandCount entries.
  if (out.command < 0 || out.command >= kCommandCount) return refuse(Refusal::kUnknownCommand, STATUS_UNKNOWN_COMMAND);
  if (out.requestSize > DATA_CAPACITY) return refuse(Refusal::kTooLarge, STATUS_BAD_REQUEST);
  if (!DecodeInputs(area + DATA_OFFSET, out.requestSize, InputCount(out.command), out.inputs))
    return refuse(Refusal::kUndecodable, STATUS_BAD_REQUEST);

  const CommandBehaviour& behaviour = options.commands[static_cast<size_t>(out.command)];
  out.exitWithoutAnswer = behaviour.exitDuringCall;
  out.delayMs = behaviour.answerDelayMs;
  out.garbage = behaviour.garbage;
  out.status = behaviour.status.value_or(STATUS_DONE);
  if (out.exitWithoutAnswer) return out;
  // A forced negative status skips the command and leaves outputs empty; a forced positive one
  // still carries it out.
  if (out.status >= 0) {
    out.outputs = CarryOut(out.command, out.inputs, registry);
    if (behaviour.result) out.outputs[0] = *behaviour.result;
    if (behaviour.fewValues) out.outputs.pop_back();
  }
  // Command 1 with few-values keeps two values, so 8 bytes. A forced data size changes only the
  // reported count, not the bytes written.
  out.answerSize = behaviour.dataSize.value_or(static_cast<uint32_t>(out.outputs.size() * 4));
  return out;
}

void WriteAnswer(const RequestOutcome& outcome, uint8_t* area) {
  uint8_t* data = area + DATA_OFFSET;
  if (outcome.garbage) {
    for (uint32_t i = 0; i < DATA_CAPACITY; ++i) data[i] = GarbageByte(i);
  } else {
    // At most three values: always fits in the data field.
    ValueStream stream(data, DATA_CAPACITY, STREAM_WRITE);
    for (int32_t value : outcome.outputs) stream.WriteUInt32(static_cast<uint32_t>(value));
  }
  std::memcpy(area + DATA_SIZE_OFFSET, &outcome.answerSize, sizeof outcome.answerSize);
  std::memcpy(area + COMMAND_STATUS_OFFSET, &outcome.status, sizeof outcome.status);
}

uint8_t GarbageByte(uint32_t index) { return static_cast<uint8_t>(index * 167u + 0x5Au); }

}  // namespace kiv::platform
