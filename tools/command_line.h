#pragma once
// The arguments of one kivctl command after its words: options are
// "--name value", "--name=value" or, for a flag, "--name" alone; "--help" or
// "-h" anywhere asks for the command's help; "--" ends the options; every
// other argument is positional, in order. A value that begins with "--" is
// taken for a forgotten value, not as the value.

#include <map>
#include <string>
#include <vector>

namespace kiv {

struct OptionRule {
  std::wstring name;  // without the leading "--"
  bool takesValue = true;
  bool repeatable = false;
};

struct ParsedArgs {
  std::vector<std::wstring> positionals;
  // Each option with its values in order; a flag has one empty value.
  std::map<std::wstring, std::vector<std::wstring>> options;
  bool help = false;

  bool Has(const std::wstring& name) const { return options.count(name) != 0; }
  // The (last) value of an option, or fallback when it was not given.
  std::wstring Value(const std::wstring& name, const std::wstring& fallback = std::wstring()) const;
  std::vector<std::wstring> Values(const std::wstring& name) const;
};

// False, with a one-line error, for an unknown option, a missing value, a
// value given to a flag, or an option given twice that may appear once.
bool ParseArgs(const std::vector<std::wstring>& args, const std::vector<OptionRule>& rules, ParsedArgs& parsed,
               std::wstring& error);

}  // namespace kiv
