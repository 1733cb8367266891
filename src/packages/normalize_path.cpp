/*
 * Forwards narrow and wide paths alike to FoldPath, which alone holds the folding rule.
 */
#include "packages/normalize_path.h"

#include "base/path_fold.h"

namespace kiv {

std::string NormalizePath(const std::string& path) { return FoldPath(path); }

std::wstring NormalizePath(const std::wstring& path) { return FoldPath(path); }

}  // namespace kiv
