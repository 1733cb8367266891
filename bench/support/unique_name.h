#pragma once
// Names for the kernel objects the benchmark creates for itself (gates,
// ready events, the pipe): "Kiv-Bench-<role>-<process id>-<counter>", so no
// two of one run, nor of two runs at once, meet. Not for use from several
// threads at once.

#include <string>

namespace kiv::bench {

std::wstring UniqueObjectName(const wchar_t* role);

}  // namespace kiv::bench
