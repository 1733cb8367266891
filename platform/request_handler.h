#pragma once
// One request in the call area and the platform's answer to it.
//
// Call area (1,088 bytes; header integers in the machine's byte order,
// little-endian):
//
//   0x00  int32   command_status  request: the command; answer: the status
//   0x04  12      reserved
//   0x10  uint32  data_size       bytes of encoded values in data
//   0x14  12      reserved
//   0x20  1,056   data            encoded inputs (request) / outputs (answer)
//
// Values in data are value-stream ARG_INT32 values (4 bytes each, least
// significant byte first), one after another from the first byte.
//
//   command  inputs                  outputs
//   0        process id, thread id   result (0), session value
//   1        value1, value2          result (0), value1 + value2, value1 - value2
//   2..7     process id              result: 0 for a registered process,
//                                    RESULT_NOT_REGISTERED otherwise
//
// Sums and differences wrap modulo 2^32. Status 0: carried out. A request
// whose data_size exceeds 1,056 or whose inputs do not decode is refused
// with STATUS_BAD_REQUEST, an unknown command with STATUS_UNKNOWN_COMMAND;
// a refusal has data_size 0 and no effect. Bytes after the inputs a command
// needs are ignored. The test behaviours of PlatformOptions bend only the
// answers to well-formed requests of commands 0 to 7; an answer whose status
// is negative has no effect either (command 0 then registers nobody).

#include <cstdint>
#include <vector>

#include "format/call_area.h"
#include "platform/client_registry.h"
#include "platform/platform_options.h"

namespace kiv::platform {

// The call area's layout, shared with the library.
constexpr uint32_t COMMAND_STATUS_OFFSET = CALL_COMMAND_STATUS_OFFSET;
constexpr uint32_t DATA_SIZE_OFFSET = CALL_DATA_SIZE_OFFSET;
constexpr uint32_t DATA_OFFSET = CALL_DATA_OFFSET;
constexpr uint32_t DATA_CAPACITY = CALL_DATA_CAPACITY;
using kiv::CALL_AREA_SIZE;

constexpr int32_t STATUS_DONE = 0;
constexpr int32_t STATUS_BAD_REQUEST = -1;
constexpr int32_t STATUS_UNKNOWN_COMMAND = -2;
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): commands 2..7 for a process that has
// not registered with command 0 (or has been dropped since).
constexpr int32_t RESULT_NOT_REGISTERED = static_cast<int32_t>(0x80070490);

enum class Refusal { kNone, kTooLarge, kUndecodable, kUnknownCommand };

struct RequestOutcome {
  int32_t command = 0;
  uint32_t requestSize = 0;    // data_size as the client wrote it
  std::vector<int32_t> inputs;  // empty unless decoded
  Refusal refusal = Refusal::kNone;

  int32_t status = STATUS_DONE;
  std::vector<int32_t> outputs;  // encoded into data unless garbage
  bool garbage = false;
  uint32_t answerSize = 0;       // written to data_size
  uint32_t delayMs = 0;          // before the answer is written
  bool exitWithoutAnswer = false;
};

// Reads the request from area (CALL_AREA_SIZE bytes, each field read once)
// and carries the command out on registry.
RequestOutcome HandleRequest(const uint8_t* area, const PlatformOptions& options, ClientRegistry& registry);

// Writes the answer into area: data first, then data_size, then
// command_status. Bytes of data past what the answer writes keep their
// contents.
void WriteAnswer(const RequestOutcome& outcome, uint8_t* area);

// The noise of the "garbage" behaviour: byte i of the data field is
// (i * 167 + 0x5A) mod 256, so it begins 5A 01 A8 4F F6 9D.
uint8_t GarbageByte(uint32_t index);

}  // namespace kiv::platform
