#pragma once
// The commands behind RunKivctl; each returns the exit code.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/kivctl.h"

namespace kiv {

int RunExplainCommand(const ParsedArgs& args, ToolContext& context);
int RunStatusCommand(const ParsedArgs& args, ToolContext& context);
int RunUseKivShowCommand(const ParsedArgs& args, ToolContext& context);
int RunUseKivWriteCommand(const ParsedArgs& args, ToolContext& context);
int RunHistoryListCommand(const ParsedArgs& args, ToolContext& context);
int RunHistoryAddCommand(const ParsedArgs& args, ToolContext& context);
int RunHistoryRemoveCommand(const ParsedArgs& args, ToolContext& context);
int RunDumpCommand(const ParsedArgs& args, ToolContext& context);
int RunErrorCommand(const ParsedArgs& args, ToolContext& context);

// EXIT_OK when path is an existing file; otherwise the exit code after the
// message: a missing path is not found, a directory is unreadable.
int CheckInputFile(const std::wstring& path, ToolContext& context);

// Loads path as the library loads a data file (at most 65,536 bytes).
// EXIT_OK, or the exit code after the message, as CheckInputFile says or
// unreadable when the file cannot be opened.
int LoadDataFileForReading(const std::wstring& path, std::vector<uint8_t>& bytes, ToolContext& context);

// Writes "kivctl: message" to context.err and returns exitCode.
int Fail(ToolContext& context, int exitCode, const std::wstring& message);

}  // namespace kiv
