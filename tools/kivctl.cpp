#include "tools/kivctl.h"

#include "tools/command_catalog.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"

namespace kiv {

int Fail(ToolContext& context, int exitCode, const std::wstring& message) {
  context.err << L"kivctl: " << message << L"\n";
  context.err.flush();
  return exitCode;
}

int RunKivctl(const std::vector<std::wstring>& args, ToolContext& context) {
  CommandLine parsed;
  std::wstring text;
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
  return Fail(context, EXIT_BAD_ARGUMENTS, L"unknown command");
}

}  // namespace kiv
