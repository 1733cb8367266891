#pragma once
// The trace file: appended to as base/appended_lines.h writes lines, so that
// several platform processes (and a reader) may use it at once and no line
// is lost.

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/appended_lines.h"

namespace kiv::platform {

class TraceLog {
 public:
  // A log that writes nothing until Open succeeds.
  TraceLog() = default;
  bool Open(const std::wstring& path);
  void Write(const std::string& line);
  bool IsOpen() const { return file_.IsOn(); }

  // The current time in the trace's format (UTC).
  static std::string Now();

 private:
  AppendedLines file_;
};

}  // namespace kiv::platform
