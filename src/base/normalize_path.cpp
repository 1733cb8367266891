#include "base/normalize_path.h"

namespace kiv {
namespace {

template <typename Char>
Char NormalizeChar(Char c) {
  if (c >= Char('A') && c <= Char('Z')) return static_cast<Char>(c - Char('A') + Char('a'));
  if (c == Char('/')) return Char('\\');
  return c;
}

}  // namespace

std::string NormalizePath(std::string path) {
  for (char& c : path) c = NormalizeChar(c);
  return path;
}

std::wstring NormalizePath(std::wstring path) {
  for (wchar_t& c : path) c = NormalizeChar(c);
  return path;
}

}  // namespace kiv
