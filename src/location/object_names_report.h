#pragma once
// The names of the kernel objects that follow from a platform path, as
// kivctl writes them.

#include <string>

namespace kiv {

// "platform path: "..."", "object names:" and the six per-platform object
// names, one line each, every line ending in '\n'.
void AppendObjectNames(const std::wstring& platformPath, std::wstring& text);

}  // namespace kiv
