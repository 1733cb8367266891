/*
 * Turns the words after a command into positionals and named option values, checked against that
 * command's rules. ParseArgs makes one pass from left to right and fills a ParsedArgs, which Value
 * and Values then read by option name. The first error ends the pass, so on failure the result
 * holds just what came before it.
 */
#include "tools/command_line.h"

namespace kiv {
namespace {

const OptionRule* FindRule(const std::vector<OptionRule>& rules, const std::wstring& name) {
  for (const OptionRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

bool StartsWithDashes(const std::wstring& text) { return text.size() >= 2 && text[0] == L'-' && text[1] == L'-'; }

}  // namespace

std::wstring ParsedArgs::Value(const std::wstring& name, const std::wstring& fallback) const {
  auto found = options.find(name);
  if (found == options.end() || found->second.empty()) return fallback;
  return found->second.back();
}

std::vector<std::wstring> ParsedArgs::Values(const std::wstring& name) const {
  auto found = options.find(name);
  return found == options.end() ? std::vector<std::wstring>() : found->second;
}

bool ParseArgs(const std::vector<std::wstring>& args, const std::vector<OptionRule>& rules, ParsedArgs& parsed,
               std::wstring& error) {
  parsed = ParsedArgs();
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    // "-h" is the only single-dash word read as an option; "-x" or "-" is positional.
    if (optionsEnded || !(StartsWithDashes(arg) || arg == L"-h")) {
      parsed.positionals.push_back(arg);
      continue;
    }
    if (arg == L"--") {
      optionsEnded = true;
      continue;
    }
    if (arg == L"--help" || arg == L"-h") {
      parsed.help = true;
      continue;
    }
    const size_t equals = arg.find(L'=');
    // The leading dashes put any "=" at index 2 or later, so the subtraction cannot wrap: in
    // "--mask=0x3" it is at 6 and the name has 4 characters.
    const std::wstring name = arg.substr(2, equals == std::wstring::npos ? std::wstring::npos : equals - 2);
    const OptionRule* rule = FindRule(rules, name);
    if (rule == nullptr) {
      error = L"unknown option --" + name;
      return false;
    }
    std::wstring value;
    if (!rule->takesValue) {
      if (equals != std::wstring::npos) {
        error = L"option --" + name + L" takes no value";
        return false;
      }
    } else if (equals != std::wstring::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size() && !StartsWithDashes(args[i + 1])) {
      // Moving i on keeps the value from being read again as a positional.
      value = args[++i];
    } else {
      error = L"option --" + name + L" needs a value";
      return false;
    }
    // The lookup creates the entry, and a flag's empty value is pushed as well, so a second use of
    // a flag is caught too.
    std::vector<std::wstring>& values = parsed.options[name];
    if (!values.empty() && !rule->repeatable) {
      error = L"option --" + name + L" may be given only once";
      return false;
    }
    values.push_back(value);
  }
  return true;
}

}  // namespace kiv
