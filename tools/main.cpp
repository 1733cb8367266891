// kivctl.exe: the command-line tool for installers and support.

#include <windows.h>

#include <string>
#include <vector>

#include "tools/console_stream.h"
#include "tools/kivctl.h"
#include "tools/tool_support.h"

// Connects the standard handles, the program's folder and MoveFileOver to RunKivctl, then flushes
// both streams and returns its exit code.
int wmain(int argc, wchar_t** argv) {
  kiv::StdHandleStream out(STD_OUTPUT_HANDLE);
  kiv::StdHandleStream err(STD_ERROR_HANDLE);
  kiv::ToolContext context{out, err, kiv::ProgramDir(), kiv::MoveFileOver};
  // Skips the program name; with argc 0 both ends are argv + 0, which gives an empty list.
  const std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  const int exitCode = kiv::RunKivctl(args, context);
  out.flush();
  err.flush();
  return exitCode;
}
