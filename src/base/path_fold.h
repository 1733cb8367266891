#pragma once
// The folded form of a path: ASCII letters A-Z become a-z and every '/'
// becomes '\'. Nothing else changes (no other characters, no trimming, no
// collapsing of repeated separators), so the folded path names the same file
// on Windows and the narrow and wide forms agree character for character on
// ASCII text.
//
// The narrow form works byte by byte and is right for single-byte code
// pages only: in a double-byte code page a trail byte may look like an ASCII
// letter. Code that has the text in UTF-16 folds the wide form.

#include <string>

namespace kiv {

std::string FoldPath(std::string path);
std::wstring FoldPath(std::wstring path);

}  // namespace kiv
