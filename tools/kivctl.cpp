/*
 * Runs one kivctl command. RunKivctl parses the arguments, passes parsed.args and the ToolContext
 * to the handler of the chosen command and returns that handler's exit code. Failures found here
 * go through Fail, which writes the message and hands back the exit code it was given, so that a
 * caller can report and leave in one statement. LoadDataFileForReading reads bytes only after
 * CheckInputFile has given EXIT_OK.
 */
#include "tools/kivctl.h"

#include "base/file_reader.h"
#include "format/data_file.h"

#include "tools/command_catalog.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/tool_support.h"

namespace kiv {

int Fail(ToolContext& context, int exitCode, const std::wstring& message) {
  context.err << L"kivctl: " << message << L"\n";
  context.err.flush();
  return exitCode;
}

// Looks at the path before anything is opened, so that a missing file (EXIT_NOT_FOUND) and a
// directory (EXIT_UNREADABLE_INPUT) get different exit codes and messages.
int CheckInputFile(const std::wstring& path, ToolContext& context) {
  switch (KindOfPath(path)) {
    case PathKind::kMissing:
      return Fail(context, EXIT_NOT_FOUND, L"no file " + path);
    case PathKind::kDirectory:
      return Fail(context, EXIT_UNREADABLE_INPUT, path + L" is a directory");
    case PathKind::kFile:
      break;
  }
  return EXIT_OK;
}

int LoadDataFileForReading(const std::wstring& path, std::vector<uint8_t>& bytes, ToolContext& context) {
  const int checked = CheckInputFile(path, context);
  if (checked != EXIT_OK) return checked;
  // A path that passed the check can still fail to open or read, so the result is tested again
  // here.
  if (!ReadFileBytes(path, bytes, DATA_FILE_READ_LIMIT)) {
    return Fail(context, EXIT_UNREADABLE_INPUT, L"cannot open " + path);
  }
  return EXIT_OK;
}

int RunKivctl(const std::vector<std::wstring>& args, ToolContext& context) {
  CommandLine parsed;
  std::wstring text;
  // text carries the help for kHelp and the message for kError; parsed.command is followed only
  // after kRun.
  switch (ParseCommandLine(args, parsed, text)) {
    case CommandLineOutcome::kHelp:
      context.out << text;
      return EXIT_OK;
    case CommandLineOutcome::kError:
      return Fail(context, EXIT_BAD_ARGUMENTS, text);
    case CommandLineOutcome::kRun:
      break;
  }
  switch (parsed.command->id) {
    case CommandId::kExplain:
      return RunExplainCommand(parsed.args, context);
    case CommandId::kStatus:
      return RunStatusCommand(parsed.args, context);
    case CommandId::kUseKivShow:
      return RunUseKivShowCommand(parsed.args, context);
    case CommandId::kUseKivWrite:
      return RunUseKivWriteCommand(parsed.args, context);
    case CommandId::kHistoryList:
      return RunHistoryListCommand(parsed.args, context);
    case CommandId::kHistoryAdd:
      return RunHistoryAddCommand(parsed.args, context);
    case CommandId::kHistoryRemove:
      return RunHistoryRemoveCommand(parsed.args, context);
    case CommandId::kDump:
      return RunDumpCommand(parsed.args, context);
    case CommandId::kError:
      return RunErrorCommand(parsed.args, context);
  }
  // Each case above returns, so only an id without a case gets here; a new CommandId needs its own
  // case.
  return Fail(context, EXIT_BAD_ARGUMENTS, L"unknown command");
}

}  // namespace kiv
