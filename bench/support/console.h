#pragma once
// What the benchmark tells its operator: complaints and progress on stderr,
// each line prefixed "kiv-bench: ", and wide text in the UTF-8 form those
// lines (and the benchmark's own arguments) carry.

#include <string>

namespace kiv::bench {

void Complain(const std::string& message);
// Flushed at once, so that a long case shows where the run stands.
void Progress(const std::string& message);

std::string Narrow(const std::wstring& text);

}  // namespace kiv::bench
