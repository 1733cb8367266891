/*
 * Normalises the by-value copy in place, so its length never changes.
 */
#include "base/normalize_path.h"

namespace kiv {

std::wstring NormalizePath(std::wstring path) {
  for (wchar_t& c : path) c = NormalizedPathChar(c);
  return path;
}

}  // namespace kiv
