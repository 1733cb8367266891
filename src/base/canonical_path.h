#pragma once
// The canonical form of a platform path: the full, normalised long path that
// a program started by that path reads back from GetModuleFileNameW. The
// library names a platform's kernel objects after the canonical path of the
// executable it decided on, and the platform names them after its own module
// path; the two meet only because these agree.
//
// From a fully qualified path without wildcards (base/path_form.h):
//   1. a long-path prefix is removed ("\\?\X:\" gives "X:\",
//      "\\?\UNC\server\share\" gives "\\server\share\");
//   2. GetFullPathNameW: '/' becomes '\', repeated separators and "." and
//      ".." components collapse, trailing dots and spaces of the last
//      component go;
//   3. GetLongPathNameW: 8.3 short components become their long names (this
//      needs the file, so a missing file has no canonical path). A path
//      without '~' holds no short name the system made and is left as it
//      is.
// Paths of any length up to the system's limit take part: the input, the
// full form and the long form must each fit in kLongestSystemPath
// characters in their long-path form (base/path_form.h), and the file
// calls get that form where the path reaches MAX_PATH. Anything else has no
// canonical path and counts as missing, except that a path refused for its
// length says so through tooLongLength.

#include <cstddef>
#include <string>

namespace kiv {

// Steps 1 and 2 only, which need no file: empty when the path is not fully
// qualified, holds a wildcard, cannot be made full or is too long. For tools
// that store a path whose file may not exist yet. tooLongLength, when given,
// receives the length of the text refused for its length, else 0.
std::wstring FullNormalPath(const std::wstring& path, size_t* tooLongLength = nullptr);

// Steps 1 to 3, for a path that names an existing file that is not a
// directory; empty otherwise. tooLongLength as for FullNormalPath (the long
// form of a short spelling can be the text that is too long).
std::wstring CanonicalFilePath(const std::wstring& path, size_t* tooLongLength = nullptr);

}  // namespace kiv
