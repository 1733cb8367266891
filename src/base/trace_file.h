#pragma once
// A trace file: UTF-8 lines appended to a file shared with other processes
// and readers, each one
//
//   YYYY-MM-DDTHH:MM:SS.mmmZ <process id> <thread id> <text>\n
//
// (UTC, ids in decimal, the line ending in LF alone), appended as
// base/appended_lines.h writes lines, so that lines of several threads and
// processes are never lost or mixed. A trace never makes its owner fail nor
// holds it: a file that cannot be opened or is no disk file leaves it off,
// and the first line that cannot be written turns it off for good.

#include <string>

#include "base/appended_lines.h"

namespace kiv {

class TraceFile {
 public:
  TraceFile() = default;  // off

  // Opens the file named by the environment variable for appending
  // (created when missing). Stays off when the variable is unset, when its
  // value is not a fully qualified path (a relative one would land wherever
  // the current directory happens to be), or when the file cannot be
  // opened or is no disk file.
  void OpenFromEnvironment(const wchar_t* variable);

  bool IsOn() const { return file_.IsOn(); }

  // One line from format and the arguments, as text_pieces.h AppendFormat
  // writes them. Nothing is formatted while the trace is off.
  void Line(const char* format, ...) const;
  // One line per '\n'-ended line of text, each after prefix.
  void Lines(const char* prefix, const std::wstring& text) const;

 private:
  // The stamp, prefix, count units of text (no line break among them) and
  // the LF.
  void Write(const char* prefix, const wchar_t* text, size_t count) const;

  AppendedLines file_;
};

}  // namespace kiv
