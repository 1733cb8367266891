/*
 * Holds the table of kivctl's commands and turns a command line into one of them. Help texts,
 * group detection and parsing all read the same table, so an entry added in BuildCommands appears
 * in the help and is accepted by the parser without further changes here. ParseCommandLine first
 * resolves the command from one or two words, then passes the remaining words to ParseArgs with
 * that command's options, and finally checks the number of positionals. It runs nothing itself:
 * the caller gets an outcome together with either a text or the command.
 */
#include "tools/command_catalog.h"

namespace kiv {
namespace {

// Appended to the program help and to the help of each command, so a change in the meaning of an
// exit code has to be made here as well.
const wchar_t kExitCodes[] =
    L"Exit codes:\n"
    L"  0  success\n"
    L"  1  not found: the platform is not running (status), no platform executable\n"
    L"     exists (explain), no such record (history remove), not a code of the\n"
    L"     library or a Windows error it meets (error), or a named input file does\n"
    L"     not exist\n"
    L"  2  bad arguments\n"
    L"  3  unreadable input: a file exists but cannot be opened or does not decode\n"
    L"     completely\n"
    L"  4  refused write: nothing was changed on disk\n"
    L"Every non-zero exit prints a one-line message on stderr.\n";

OptionRule Value(const wchar_t* name) { return OptionRule{name, true, false}; }
// Differs from Value in the last flag only; history add uses it for --source, which may be given
// several times.
OptionRule Repeatable(const wchar_t* name) { return OptionRule{name, true, true}; }

// The help lists the commands in the order they are added here. Each entry gives the id, group,
// name, usage line, summary, details, options, and the least and greatest number of positionals.
// CommandHelp puts a full stop after the summary and a blank line after the details, so a summary
// is written without a stop and the details end with a line break.
std::vector<CommandDefinition> BuildCommands() {
  std::vector<CommandDefinition> commands;
  // An empty group marks a command of one word; the others are called by group and action.
  commands.push_back(CommandDefinition{
      CommandId::kExplain, L"", L"explain", L"explain [--dir FOLDER] [--history FILE]",
      L"show each step of the library's decision on the platform executable",
      L"Runs the library's own decision for a kivclient.dll in FOLDER (default: the\n"
      L"folder of kivctl.exe; the DLL itself need not exist) and prints each step in\n"
      L"order: the local platform switch of FOLDER\\KivClient.ini, the use-Kiv file\n"
      L"FOLDER\\UseKiv.dat, every record of the install history with why it\n"
      L"qualifies or not, the platform executable beside the library, then the\n"
      L"chosen path and the names of the kernel objects formed from it.\n"
      L"  --dir FOLDER    the library's folder\n"
      L"  --history FILE  the install history file (default: the machine's)\n"
      L"The installation mutex is held while the history is read.\n"
      L"Exit 0 when an existing platform executable is chosen, 1 when none is.\n",
      {Value(L"dir"), Value(L"history")}, 0, 0});
  commands.push_back(CommandDefinition{
      CommandId::kUseKivShow, L"use-kiv", L"show", L"use-kiv show FILE",
      L"show the platform path pinned in a use-Kiv file",
      L"Decodes FILE as the library does and prints the stored path and whether it\n"
      L"exists. Exit 3 when the file does not decode (the library then treats it as\n"
      L"absent).\n",
      {}, 1, 1});
  commands.push_back(CommandDefinition{
      CommandId::kUseKivWrite, L"use-kiv", L"write", L"use-kiv write FILE PATH",
      L"write a use-Kiv file pinning PATH",
      L"Writes FILE (normally <library folder>\\UseKiv.dat) holding PATH, the full\n"
      L"path of a platform executable, as 8-bit text in this thread's ANSI code\n"
      L"page. A PATH with characters that code page cannot hold is refused (exit 4)\n"
      L"rather than written damaged. The file is replaced in one step: readers see\n"
      L"the old file or the new one, never a part.\n",
      {}, 2, 2});
  // The file is an option here and not a positional as in use-kiv, because without it the
  // machine's own history is meant.
  commands.push_back(CommandDefinition{
      CommandId::kHistoryList, L"history", L"list", L"history list [--file FILE]",
      L"list the records of the install history",
      L"Prints every record of the install history file (default: the machine's),\n"
      L"including records the library ignores because their executable is missing.\n"
      L"  --file FILE  another install history file\n",
      {Value(L"file")}, 0, 0});
  // The positional count of 0 says nothing about --dest and --version, so ParseCommandLine does
  // not notice by that count when one of them is missing.
  commands.push_back(CommandDefinition{
      CommandId::kHistoryAdd, L"history", L"add",
      L"history add --dest PATH --version V [--components LIST|MASK] [--source PATH ...] [--file FILE]",
      L"add or replace the record of an installed package",
      L"Records the package whose platform executable is PATH. A record with the same\n"
      L"destination (compared as the library compares paths: ASCII letter case and\n"
      L"'/' against '\\' do not matter) is replaced.\n"
      L"  --dest PATH        full path of the package's KivPlatform.exe\n"
      L"  --version V        its version: 1 to 4 dot-separated numbers 0-65535\n"
      L"  --components LIST  the optional components it carries: hux,bry,olmy,pylox\n"
      L"                     (any of them, comma-separated), or a mask 0-15 (0x1 Hux,\n"
      L"                     0x2 Bry, 0x4 Olmy, 0x8 Pylox); default none\n"
      L"  --source PATH      a platform executable it was installed from (repeatable)\n"
      L"  --file FILE        another install history file\n"
      L"Paths are stored in the library's normalised form (ASCII lower case, '\\').\n"
      L"The installation mutex is held for the whole read-modify-write and the file\n"
      L"is replaced in one step. Refused (exit 4, nothing written): a path this\n"
      L"thread's ANSI code page cannot hold, or a file that would exceed 65,536\n"
      L"bytes. An existing file that does not decode completely is not edited\n"
      L"(exit 3).\n",
      {Value(L"dest"), Value(L"version"), Value(L"components"), Repeatable(L"source"), Value(L"file")}, 0, 0});
  commands.push_back(CommandDefinition{
      CommandId::kHistoryRemove, L"history", L"remove", L"history remove --dest PATH [--file FILE]",
      L"remove the record of an installed package",
      L"Removes the record whose destination is PATH (compared as for add). Exit 1,\n"
      L"with nothing written, when there is none. Holds the installation mutex and\n"
      L"replaces the file in one step, as add does.\n"
      L"  --dest PATH  the package's KivPlatform.exe\n"
      L"  --file FILE  another install history file\n",
      {Value(L"dest"), Value(L"file")}, 0, 0});
  // The table names the option but not the values it takes, so the check of KIND is not part of
  // the count and lookup done here.
  commands.push_back(CommandDefinition{
      CommandId::kDump, L"", L"dump", L"dump FILE [--as use-kiv|history|settings]",
      L"show what the library reads from a data file or the settings file",
      L"Decodes FILE as the library would and prints every value with its byte\n"
      L"offset, and where and why decoding stops. A FILE ending in .ini is read as\n"
      L"the settings file; any other is tried as both data files (use-Kiv file and\n"
      L"install history) and shown as the one it fits exactly (decodes completely\n"
      L"with no bytes left over), or as both when it fits neither or both.\n"
      L"  --as KIND  read FILE as use-kiv, history or settings\n"
      L"Exit 3 when the file does not decode completely as the kind shown (or, with\n"
      L"neither --as nor .ini, when it fits neither data file exactly).\n",
      {Value(L"as")}, 1, 1});
  commands.push_back(CommandDefinition{
      CommandId::kStatus, L"", L"status", L"status [--dir FOLDER] [--history FILE]",
      L"tell whether the platform of a library is running",
      L"Decides the platform path for a kivclient.dll in FOLDER (default: the folder\n"
      L"of kivctl.exe) as the library does, prints it with the names of the kernel\n"
      L"objects formed from it, and looks for the platform's mutex.\n"
      L"  --dir FOLDER    the library's folder\n"
      L"  --history FILE  the install history file (default: the machine's)\n"
      L"Exit 0 when the platform is running, 1 when it is not.\n",
      {Value(L"dir"), Value(L"history")}, 0, 0});
  // A decimal CODE may start with a minus sign. ParseArgs has to return -1266913270 as a
  // positional, or the required count of 1 is not met.
  commands.push_back(CommandDefinition{
      CommandId::kError, L"", L"error", L"error CODE",
      L"name and explain a result code of the library or a Windows error number",
      L"CODE is hexadecimal with 0x (0xB47C700A), decimal (3028054026 or\n"
      L"-1266913270), or a name (CLIENT_E_CALL_FAILED). Exit 1 for a code that is\n"
      L"not one of the library's own: a command passes the platform's results on\n"
      L"unchanged.\n"
      L"CODE may instead be win32: and a Windows error number, as the trace's\n"
      L"error= fields and kivctl's messages give it: decimal (win32:267), 0x and\n"
      L"hexadecimal (win32:0x10B) or its name (win32:ERROR_DIRECTORY). It prints\n"
      L"the name, the meaning and when the library meets it; exit 1 for a number\n"
      L"the library is not known to meet.\n",
      {}, 1, 1});
  return commands;
}

// Expects a word that IsGroup has accepted; any other word would give a heading with no actions
// below it.
std::wstring GroupHelp(const std::wstring& group) {
  std::wstring text = L"Usage: kivctl " + group + L" <action> ...\n\nActions:\n";
  for (const CommandDefinition& command : Commands()) {
    if (command.group == group) text += L"  kivctl " + command.usage + L"\n      " + command.summary + L"\n";
  }
  text += L"\nkivctl " + group + L" <action> --help describes one action.\n";
  return text;
}

bool IsGroup(const std::wstring& word) {
  for (const CommandDefinition& command : Commands()) {
    // The test for an empty group is needed because the one-word commands have one. Without it an
    // empty first argument would count as a group and get group help, where it now ends as an
    // unknown command.
    if (!command.group.empty() && command.group == word) return true;
  }
  return false;
}

// Group and name must both match exactly, letter case included, so "show" alone is not found under
// the empty group. The pointer leads into the static table and stays valid for the rest of the
// run; null means there is no such command.
const CommandDefinition* FindCommand(const std::wstring& group, const std::wstring& name) {
  for (const CommandDefinition& command : Commands()) {
    if (command.group == group && command.name == name) return &command;
  }
  return nullptr;
}

// Asked only of the first word and of the word after a group, so a command or action named help
// could not be reached.
bool IsHelpWord(const std::wstring& word) { return word == L"--help" || word == L"-h" || word == L"help"; }

}  // namespace

// The empty wide literal makes the compiler join the two into one wide string, which works only
// while the macro is a string literal.
std::wstring ToolVersion() { return L"" KIV_TOOL_VERSION; }

const std::vector<CommandDefinition>& Commands() {
  // Built once, on the first call, and not changed afterwards, which keeps pointers to its
  // elements valid. BuildCommands must not call Commands(), since that would re-enter this
  // initialisation.
  static const std::vector<CommandDefinition> commands = BuildCommands();
  return commands;
}

std::wstring ProgramHelp() {
  std::wstring text =
      L"kivctl: inspect and maintain what kivclient.dll reads to find its platform.\n"
      L"\n"
      L"Usage: kivctl <command> [options]\n"
      L"\n"
      L"Commands:\n";
  // The actions of groups are listed here too, each with its full usage line.
  for (const CommandDefinition& command : Commands()) {
    text += L"  kivctl " + command.usage + L"\n      " + command.summary + L"\n";
  }
  text += L"\nkivctl <command> --help describes one command; kivctl --version prints the\n"
          L"version of kivctl, which is the version of the library it was built with.\n\n";
  text += kExitCodes;
  return text;
}

std::wstring CommandHelp(const CommandDefinition& command) {
  return L"Usage: kivctl " + command.usage + L"\n\n" + command.summary + L".\n\n" + command.details + L"\n" +
         kExitCodes;
}

// Help and errors leave through text, and kRun leaves text as the caller passed it. The help and
// version texts end with a line break, while the error messages built here do not, so the caller
// has to end the line.
CommandLineOutcome ParseCommandLine(const std::vector<std::wstring>& args, CommandLine& parsed, std::wstring& text) {
  // Clears what an earlier parse left in the object; parsed.command is then assigned only just
  // before kRun is returned.
  parsed = CommandLine();
  if (args.empty()) {
    text = L"no command given; kivctl --help lists the commands";
    return CommandLineOutcome::kError;
  }
  if (IsHelpWord(args[0])) {
    text = ProgramHelp();
    return CommandLineOutcome::kHelp;
  }
  if (args[0] == L"--version") {
    text = L"kivctl " + ToolVersion() + L"\n";
    return CommandLineOutcome::kHelp;
  }

  // Index of the first word after the command: {history, list, --file, x} gives 2 and leaves
  // {--file, x}, while {dump, x} gives 1 and leaves {x}.
  size_t rest = 1;
  const CommandDefinition* command = nullptr;
  if (IsGroup(args[0])) {
    // A group without an action gets its help and is not an error. The size is tested first
    // because args[1] does not exist in that case.
    if (args.size() < 2 || IsHelpWord(args[1])) {
      text = GroupHelp(args[0]);
      return CommandLineOutcome::kHelp;
    }
    command = FindCommand(args[0], args[1]);
    if (command == nullptr) {
      text = L"unknown action '" + args[1] + L"' of kivctl " + args[0] + L"; kivctl " + args[0] +
             L" --help lists them";
      return CommandLineOutcome::kError;
    }
    rest = 2;
  } else {
    command = FindCommand(L"", args[0]);
    if (command == nullptr) {
      text = L"unknown command '" + args[0] + L"'; kivctl --help lists the commands";
      return CommandLineOutcome::kError;
    }
  }

  // At least rest words have been read by now, so the range is valid, and it is empty when nothing
  // follows the command.
  const std::vector<std::wstring> tail(args.begin() + static_cast<std::ptrdiff_t>(rest), args.end());
  std::wstring error;
  if (!ParseArgs(tail, command->options, parsed.args, error)) {
    text = L"kivctl " + command->usage + L": " + error;
    return CommandLineOutcome::kError;
  }
  // Tested before the positionals are counted, so that "kivctl dump --help" works without a FILE.
  // An option error found by ParseArgs still comes first.
  if (parsed.args.help) {
    text = CommandHelp(*command);
    return CommandLineOutcome::kHelp;
  }
  const size_t count = parsed.args.positionals.size();
  // For example, "use-kiv write FILE" without PATH gives a count of 1 where 2 is both minimum and
  // maximum, and the usage line is returned.
  if (count < command->minPositionals || count > command->maxPositionals) {
    text = L"usage: kivctl " + command->usage;
    return CommandLineOutcome::kError;
  }
  parsed.command = command;
  return CommandLineOutcome::kRun;
}

}  // namespace kiv
