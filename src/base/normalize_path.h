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

std::string NormalizePath(std::string path);
std::wstring NormalizePath(std::wstring path);

}  // namespace kiv
