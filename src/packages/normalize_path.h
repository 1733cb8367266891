#pragma once
// The form in which the install history's paths are stored (as map keys and
// in srcPaths) and compared: FoldPath (base/path_fold.h), that is ASCII
// A-Z to a-z and '/' to '\', nothing else. The result names the same file on
// Windows, so it can still be tested for existence and started.
//
// Text read from a data file is converted to UTF-16 first and the wide form
// is applied to that: the narrow form folds byte by byte, which is only
// right for single-byte code pages (a double-byte trail byte can equal an
// ASCII letter or '\').

#include <string>

namespace kiv {

std::string NormalizePath(const std::string& path);
std::wstring NormalizePath(const std::wstring& path);

}  // namespace kiv
