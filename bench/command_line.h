#pragma once
// kiv-bench.exe's arguments: "--name=value", or a bare "--name" whose value
// is empty; a name given twice keeps its last value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kiv::bench {

using Arguments = std::map<std::wstring, std::wstring>;

// False for anything that does not start with "--".
bool ParseArguments(int argc, wchar_t** argv, Arguments& args);

// fallback when the argument is absent; nullopt unless the whole value reads
// (wcstoul, base 10) as a number from 1 to 100,000,000.
std::optional<uint32_t> NumberArgument(const Arguments& args, const wchar_t* name, uint32_t fallback);
// Empty when absent.
std::wstring TextArgument(const Arguments& args, const wchar_t* name);

}  // namespace kiv::bench
