#pragma once
// How reading a whole file ended, for the reports of the files the library
// reads (settings, use-Kiv file, install history). Needs no Win32.

#include <cstdint>

namespace kiv {

// A file that another process holds open without letting readers in (an
// installer or an editor writing it), or whose bytes it has locked, is
// tried again in steps of kFileInUseStepMs until kFileInUseWaitMs have
// passed since the first try; then it counts as in use.
constexpr uint32_t kFileInUseWaitMs = 2000;
constexpr uint32_t kFileInUseStepMs = 50;

enum class FileReadState : uint8_t {
  kRead,        // opened and read
  kMissing,     // no such file or folder
  kInUse,       // a sharing or lock violation outlasted the wait
  kCannotOpen,  // any other error, in error
};

struct FileReadOutcome {
  FileReadState state = FileReadState::kRead;
  uint32_t error = 0;  // the system's error code when not read
};

}  // namespace kiv
