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
// Anything else has no canonical path and counts as missing.

#include <string>

namespace kiv {

// Steps 1 and 2 only, which need no file: empty when the path is not fully
// qualified, holds a wildcard or cannot be made full. For tools that store a
// path whose file may not exist yet.
std::wstring FullNormalPath(const std::wstring& path);

// Steps 1 to 3, for a path that names an existing file that is not a
// directory and whose canonical form is shorter than MAX_PATH (a platform
// cannot be started by a longer one); empty otherwise.
std::wstring CanonicalFilePath(const std::wstring& path);

}  // namespace kiv
