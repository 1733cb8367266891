/*
 * Folds the by-value copy in place through one template for both widths, so lengths and positions
 * stay: "C:/Dir" gives "c:\dir".
 */
#include "base/path_fold.h"

namespace kiv {
namespace {

template <typename Char>
Char FoldChar(Char c) {
  if (c >= Char('A') && c <= Char('Z')) return static_cast<Char>(c - Char('A') + Char('a'));
  if (c == Char('/')) return Char('\\');
  return c;
}

}  // namespace

std::string FoldPath(std::string path) {
  for (char& c : path) c = FoldChar(c);
  return path;
}

std::wstring FoldPath(std::wstring path) {
  for (wchar_t& c : path) c = FoldChar(c);
  return path;
}

}  // namespace kiv
