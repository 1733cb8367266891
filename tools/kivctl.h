#pragma once
// kivctl as a function, so that the program and its tests run the same code.

#include <ostream>
#include <string>
#include <vector>

#include "tools/file_replace.h"

namespace kiv {

struct ToolContext {
  std::wostream& out;
  std::wostream& err;
  // Default folder of the library for explain and status, ending with a
  // separator: the folder of kivctl.exe.
  std::wstring toolDir;
  // The last step of every file write (MoveFileOver).
  FileReplacer replaceFile;
};

// args: the arguments after the program name. Returns the exit code
// (tools/exit_codes.h); a non-zero exit has written one line "kivctl: ..."
// to context.err.
int RunKivctl(const std::vector<std::wstring>& args, ToolContext& context);

}  // namespace kiv
