#pragma once
// The trace file: opened for appending and shared, so that several platform
// processes (and a reader) may use it at once; each line is one write.

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/unique_handle.h"

namespace kiv::platform {

class TraceLog {
 public:
  // A log that writes nothing until Open succeeds.
  TraceLog() = default;
  bool Open(const std::wstring& path);
  void Write(const std::string& line);
  bool IsOpen() const { return static_cast<bool>(file_); }

  // The current time in the trace's format (UTC).
  static std::string Now();

 private:
  UniqueFileHandle file_;
};

}  // namespace kiv::platform
