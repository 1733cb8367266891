#pragma once
// The reference platform's command line and its test behaviours.
//
// Command line: no argument (started by hand) or exactly the start
// parameter "--started-by-client" (started by the library). Anything else
// is refused.
//
// Test behaviours come from the environment variable KIV_PLATFORM_OPTIONS:
//
//   options  = item { ";" item }          empty items are ignored
//   item     = name [ "=" value ] [ "@" command ]
//
// Spaces around an item are ignored. Names are case-sensitive. Numbers are
// decimal (a leading '-' where a signed value is allowed) or hexadecimal
// with "0x". A per-command item without "@" applies to commands 1 to 7;
// "@N" (N = 0..7) limits it to command N. Items apply in order, so a later
// item overrides an earlier one for the commands both cover.
//
//   per command:  answer-delay-ms=MS  status=INT32  result=INT32
//                 few-values  data-size=UINT32  garbage  exit-during-call
//   whole process (no "@"):
//                 never-ready  exit-at-start  ready-delay-ms=MS
//                 start-delay-ms=MS  leave-delay-ms=MS
//                 idle-exit-ms=MS|never  first-client-ms=MS|never
//                 check-interval-ms=MS  trace=PATH
//
// trace takes the rest of its item verbatim (a path may hold '=', '@' and
// ':' but no ';'). Milliseconds run from 0 to 4294967294; "never" disables
// an exit timer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv::platform {

constexpr int32_t kCommandCount = 8;  // commands 0..7
constexpr uint32_t kNeverMs = 0xFFFFFFFF;

// How the answers to one command are bent. Default: answered as it should be.
struct CommandBehaviour {
  uint32_t answerDelayMs = 0;
  std::optional<int32_t> status;    // replaces status 0
  std::optional<int32_t> result;    // replaces the first output value
  bool fewValues = false;           // the last output value is left out
  std::optional<uint32_t> dataSize;  // replaces the answer's byte count
  bool garbage = false;             // the data field is filled with noise
  bool exitDuringCall = false;      // the process ends without answering
};

struct PlatformOptions {
  std::array<CommandBehaviour, kCommandCount> commands;
  bool neverReady = false;
  bool exitAtStart = false;
  uint32_t readyDelayMs = 0;
  uint32_t startDelayMs = 0;  // before the platform mutex is created
  uint32_t leaveDelayMs = 0;  // when leaving, between the ready reset and closing the mutex
  uint32_t idleExitMs = 10000;     // after the last client has gone
  uint32_t firstClientMs = 60000;  // after becoming ready, while no client came
  uint32_t checkIntervalMs = 1000;  // between checks of the clients' presence
  std::wstring tracePath;          // empty: no trace
};

// On false, options holds no useful value and error names the wrong item.
bool ParsePlatformOptions(const std::wstring& text, PlatformOptions& options, std::wstring& error);

enum class StartedBy { kClient, kHand };

// args: the command-line arguments after the program name.
bool ParsePlatformArguments(const std::vector<std::wstring>& args, StartedBy& startedBy, std::wstring& error);

}  // namespace kiv::platform
