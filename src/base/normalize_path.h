#pragma once
// The normalised form of a path: ASCII letters A-Z become a-z and every '/'
// becomes '\'. Nothing else changes (no other characters, no trimming, no
// collapsing of repeated separators), so the normalised path names the same
// file on Windows and can still be tested for existence and started, and the
// narrow and wide forms agree character for character on ASCII text.
//
// The install history stores and compares its paths in this form, and the
// kernel object names of a platform are formed from it.
//
// The narrow form works byte by byte and is right for single-byte code
// pages only: in a double-byte code page a trail byte may look like an ASCII
// letter or '\'. Text read from a data file is converted to UTF-16 first and
// the wide form applied to that.

#include <string>

namespace kiv {

// One character of the normalised form, narrow or wide.
template <typename Char>
Char NormalizedPathChar(Char c) {
  if (c >= Char('A') && c <= Char('Z')) return static_cast<Char>(c - Char('A') + Char('a'));
  if (c == Char('/')) return Char('\\');
  return c;
}

std::wstring NormalizePath(std::wstring path);
// Inline: the library normalises wide text only, and a function defined in
// its object file is linked into the DLL whether it is called or not.
inline std::string NormalizePath(std::string path) {
  for (char& c : path) c = NormalizedPathChar(c);
  return path;
}

}  // namespace kiv
