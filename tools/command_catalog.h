#pragma once
// The commands of kivctl, their options and help texts, and the reading of
// a whole command line into one of them.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace kiv {

enum class CommandId {
  kExplain,
  kUseKivShow,
  kUseKivWrite,
  kHistoryList,
  kHistoryAdd,
  kHistoryRemove,
  kDump,
  kStatus,
  kError,
};

struct CommandDefinition {
  CommandId id;
  std::wstring group;  // "use-kiv" or "history"; empty for a command of one word
  std::wstring name;
  std::wstring usage;  // the synopsis after "kivctl "
  std::wstring summary;
  std::wstring details;  // options and behaviour, one item a line
  std::vector<OptionRule> options;
  size_t minPositionals = 0;
  size_t maxPositionals = 0;
};

const std::vector<CommandDefinition>& Commands();

// The project's version, "1.0.0", which the build gives kivctl.
std::wstring ToolVersion();

enum class CommandLineOutcome {
  kRun,    // parsed.command and parsed.args are set
  kHelp,   // text holds the help or version asked for (stdout, exit 0)
  kError,  // text holds a one-line message (stderr, exit 2)
};

struct CommandLine {
  const CommandDefinition* command = nullptr;
  ParsedArgs args;
};

// args: the arguments after the program name.
CommandLineOutcome ParseCommandLine(const std::vector<std::wstring>& args, CommandLine& parsed, std::wstring& text);

std::wstring ProgramHelp();
std::wstring CommandHelp(const CommandDefinition& command);

}  // namespace kiv
