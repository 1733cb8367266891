/*
 * Runs ParseCommandLine over tables of argument lists that start after the program name, one table
 * for each outcome tested: a command to run, an error and help. When a command is to run, the
 * result is read from the parsed command line. For the other two it is the text, in which each
 * case looks for one telling fragment. The command definitions themselves are walked only at the
 * end, to check the help text of each.
 */
#include "tools/command_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

using Args = std::vector<std::wstring>;

TEST(CommandCatalogTest, ReadsCommandsWithTheirOptionsAndPositionals) {
  struct Case {
    const char* name;
    Args args;
    CommandId id;
    Args positionals;
    std::wstring option;  // checked when not empty
    Args optionValues;
  };
  // The less obvious splits: an option's value begins after the first '=', so --dir=C:\a=b gives
  // C:\a=b. A single '-' before digits does not make an option, so a negative error code needs no
  // "--" in front. After "--" even a word that begins with two dashes is a positional.
  const Case cases[] = {
      {"one word, no options", {L"explain"}, CommandId::kExplain, {}, L"", {}},
      {"option with a separate value", {L"explain", L"--dir", L"C:\\app"}, CommandId::kExplain, {}, L"dir",
       {L"C:\\app"}},
      {"option with =", {L"status", L"--history=C:\\h.dat"}, CommandId::kStatus, {}, L"history", {L"C:\\h.dat"}},
      {"value containing =", {L"explain", L"--dir=C:\\a=b"}, CommandId::kExplain, {}, L"dir", {L"C:\\a=b"}},
      {"group and action", {L"use-kiv", L"write", L"F", L"P"}, CommandId::kUseKivWrite, {L"F", L"P"}, L"", {}},
      {"repeatable option keeps every value in order",
       {L"history", L"add", L"--dest", L"D", L"--version", L"1", L"--source", L"S1", L"--source", L"S2"},
       CommandId::kHistoryAdd, {}, L"source", {L"S1", L"S2"}},
      {"negative decimal is a positional", {L"error", L"-1266913270"}, CommandId::kError, {L"-1266913270"}, L"", {}},
      {"-- ends the options", {L"dump", L"--", L"--odd-name.dat"}, CommandId::kDump, {L"--odd-name.dat"}, L"", {}},
      {"options after the positional", {L"dump", L"F", L"--as", L"history"}, CommandId::kDump, {L"F"}, L"as",
       {L"history"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine parsed;
    std::wstring text;
    // An ASSERT, since the checks below go through parsed.command; a failure here ends the whole
    // test and leaves the later cases unrun.
    ASSERT_EQ(ParseCommandLine(c.args, parsed, text), CommandLineOutcome::kRun) << std::string(text.begin(), text.end());
    ASSERT_NE(parsed.command, nullptr);
    EXPECT_EQ(parsed.command->id, c.id);
    EXPECT_EQ(parsed.args.positionals, c.positionals);
    if (!c.option.empty()) {
      // Options are looked up without their dashes: --source S1 --source S2 is read back as
      // "source" with S1, S2 in that order.
      EXPECT_EQ(parsed.args.Values(c.option), c.optionValues);
    }
  }
}

TEST(CommandCatalogTest, RefusesMalformedCommandLinesWithOneLine) {
  struct Case {
    const char* name;
    Args args;
    std::wstring mentions;
  };
  // An option's value is never taken from a following option: in "--dest --version 1" the error is
  // about --dest, and --version does not become a path. Wrong positional counts are answered with
  // the usage of the command concerned.
  const Case cases[] = {
      {"nothing", {}, L"no command"},
      {"unknown command", {L"frobnicate"}, L"frobnicate"},
      {"unknown action", {L"history", L"purge"}, L"purge"},
      {"unknown option", {L"explain", L"--folder", L"x"}, L"--folder"},
      {"missing value at the end", {L"explain", L"--dir"}, L"--dir needs a value"},
      {"value forgotten before the next option", {L"history", L"add", L"--dest", L"--version", L"1"},
       L"--dest needs a value"},
      {"option given twice", {L"explain", L"--dir", L"a", L"--dir", L"b"}, L"only once"},
      {"too few positionals", {L"use-kiv", L"write", L"F"}, L"use-kiv write FILE PATH"},
      {"too many positionals", {L"error", L"1", L"2"}, L"error CODE"},
      {"positional where none is taken", {L"status", L"C:\\app"}, L"status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine parsed;
    std::wstring text;
    EXPECT_EQ(ParseCommandLine(c.args, parsed, text), CommandLineOutcome::kError);
    EXPECT_NE(text.find(c.mentions), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_EQ(text.find(L'\n'), std::wstring::npos);
  }
}

TEST(CommandCatalogTest, HelpIsGivenForTheProgramAGroupAndEachCommand) {
  struct Case {
    const char* name;
    Args args;
    std::wstring mentions;
  };
  // A group name alone gives help, while an empty command line is an error. A help option wins
  // over missing positionals, as "use-kiv write --help" shows. The version case joins its literals
  // at compile time, so the macro must be a string literal, and the newline after it makes a
  // longer version number fail to match.
  const Case cases[] = {
      {"program", {L"--help"}, L"kivctl error CODE"},
      {"program, short", {L"-h"}, L"Exit codes"},
      {"group", {L"history"}, L"history remove --dest PATH"},
      {"group --help", {L"use-kiv", L"--help"}, L"use-kiv show FILE"},
      {"command", {L"dump", L"--help"}, L"--as KIND"},
      {"command with other arguments", {L"history", L"add", L"--dest", L"x", L"-h"}, L"--components LIST"},
      {"help before missing positionals", {L"use-kiv", L"write", L"--help"}, L"refused (exit 4)"},
      {"program help names the version option", {L"--help"}, L"kivctl --version prints"},
      {"version", {L"--version"}, L"kivctl " KIV_TEST_PROJECT_VERSION L"\n"},
      {"error help names Windows error numbers", {L"error", L"--help"}, L"win32:267"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine parsed;
    std::wstring text;
    EXPECT_EQ(ParseCommandLine(c.args, parsed, text), CommandLineOutcome::kHelp);
    EXPECT_NE(text.find(c.mentions), std::wstring::npos) << std::string(text.begin(), text.end());
  }
  // Every command's help carries the exit codes.
  for (const CommandDefinition& command : Commands()) {
    SCOPED_TRACE(std::string(command.name.begin(), command.name.end()));
    EXPECT_NE(CommandHelp(command).find(L"4  refused write"), std::wstring::npos);
  }
}

}  // namespace
}  // namespace kiv
