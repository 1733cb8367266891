/*
 * Splits the command line into a map of names to values, which the readers below then look up by
 * name without the leading dashes.
 */
#include "bench/command_line.h"

#include <cwchar>

namespace kiv::bench {

bool ParseArguments(int argc, wchar_t** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.rfind(L"--", 0) != 0) return false;
    const size_t equals = arg.find(L'=');
    if (equals == std::wstring::npos) {
      args[arg.substr(2)] = L"";
    } else {
      // Only the first equals sign splits, so --out=a=b stores "a=b" under "out".
      args[arg.substr(2, equals - 2)] = arg.substr(equals + 1);
    }
  }
  return true;
}

std::optional<uint32_t> NumberArgument(const Arguments& args, const wchar_t* name, uint32_t fallback) {
  auto found = args.find(name);
  if (found == args.end()) return fallback;
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(found->second.c_str(), &end, 10);
  // wcstoul turns "-1" into a huge value and an overflow into ULONG_MAX; the upper bound refuses
  // both. The fallback skips these checks, so a caller may pass 0 to detect absence.
  if (found->second.empty() || *end != L'\0' || value == 0 || value > 100000000ul) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::wstring TextArgument(const Arguments& args, const wchar_t* name) {
  auto found = args.find(name);
  return found == args.end() ? std::wstring() : found->second;
}

}  // namespace kiv::bench
