#pragma once
// Exit codes of the reference platform process.

namespace kiv::platform {

enum ExitCode : int {
  EXIT_CODE_NORMAL = 0,           // left by itself: no client came, or all went
  EXIT_CODE_BAD_ARGUMENTS = 1,    // unknown command-line argument
  EXIT_CODE_ALREADY_RUNNING = 2,  // another instance of the same path holds the platform mutex
  EXIT_CODE_BAD_OPTIONS = 3,      // KIV_PLATFORM_OPTIONS does not parse
  EXIT_CODE_NO_OBJECTS = 4,       // a named object could not be created, opened or mapped
  EXIT_CODE_EXIT_AT_START = 5,    // the exit-at-start behaviour
  EXIT_CODE_EXIT_DURING_CALL = 6,  // the exit-during-call behaviour
  EXIT_CODE_NO_TRACE = 7,         // the trace file cannot be opened
};

}  // namespace kiv::platform
