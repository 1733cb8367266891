/*
 * Classifies and rewrites path spellings by looking at prefixes and roots in the text. The two
 * anonymous helpers HasDriveRoot and HasServerShare take a start position, so the same tests serve
 * a bare path and one behind a long-path prefix. The longer UNC prefix has to be tested before the
 * plain one wherever the two are treated differently, because it begins with the same four
 * characters.
 */
#include "base/path_form.h"

#include <algorithm>
#include <cstddef>

namespace kiv {
namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
// Both lengths must match the literals above, without their NUL: they serve as the count to
// compare and as the position where the rest of the path begins.
constexpr std::wstring::size_type kLongPrefixLength = 4;
constexpr std::wstring::size_type kLongUncPrefixLength = 8;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// The comparison runs against the whole prefix up to its NUL, so length must be the full prefix
// length; a text shorter than that compares unequal.
bool StartsWith(const std::wstring& text, const wchar_t* prefix, std::wstring::size_type length) {
  return text.compare(0, length, prefix) == 0;
}

// "X:\" at position at.
bool HasDriveRoot(const std::wstring& path, std::wstring::size_type at) {
  return path.size() >= at + 3 && IsAsciiLetter(path[at]) && path[at + 1] == L':' && IsSeparator(path[at + 2]);
}

// "server\share\" at position at: two non-empty components, each ended by a
// separator. A server of "." or "?" would make the whole a device path.
bool HasServerShare(const std::wstring& path, std::wstring::size_type at) {
  std::wstring::size_type pos = at;
  for (int component = 0; component < 2; ++component) {
    const std::wstring::size_type start = pos;
    while (pos < path.size() && !IsSeparator(path[pos])) ++pos;
    // Reaching the end of the text fails too: "\\server\share" is refused, "\\server\share\" is
    // accepted.
    if (pos == start || pos == path.size()) return false;
    if (component == 0) {
      const std::wstring server = path.substr(start, pos - start);
      if (server == L"." || server == L"?") return false;
    }
    ++pos;
  }
  return true;
}

}  // namespace

bool IsFullyQualifiedPath(const std::wstring& path) {
  if (path.find(L'\0') != std::wstring::npos) return false;
  if (StartsWith(path, kLongUncPrefix, kLongUncPrefixLength)) return HasServerShare(path, kLongUncPrefixLength);
  // Behind this prefix only a drive root is accepted, which refuses volume and device names such
  // as "\\?\Volume{...}\".
  if (StartsWith(path, kLongPrefix, kLongPrefixLength)) return HasDriveRoot(path, kLongPrefixLength);
  if (HasDriveRoot(path, 0)) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && HasServerShare(path, 2);
}

bool HasWildcard(const std::wstring& path) {
  // The '?' inside the prefix itself is skipped, else every long-form path would count as a
  // wildcard.
  const std::wstring::size_type from = StartsWith(path, kLongPrefix, kLongPrefixLength) ? kLongPrefixLength : 0;
  // Not find_first_of, which calls wmemchr once per character: a decision
  // asks this of every recorded path.
  return std::any_of(path.begin() + static_cast<std::ptrdiff_t>(from), path.end(),
                     [](wchar_t c) { return c == L'*' || c == L'?'; });
}

bool IsFullyQualifiedFilePath(const std::wstring& path) { return IsFullyQualifiedPath(path) && !HasWildcard(path); }

std::wstring StripLongPathPrefix(const std::wstring& path) {
  if (StartsWith(path, kLongUncPrefix, kLongUncPrefixLength))
    return L"\\\\" + path.substr(kLongUncPrefixLength);
  if (StartsWith(path, kLongPrefix, kLongPrefixLength)) return path.substr(kLongPrefixLength);
  return path;
}

std::wstring LongPathForm(const std::wstring& fullPath) {
  constexpr std::wstring::size_type kMaxPath = 260;
  // The plain prefix test also catches the UNC form, so no path is prefixed twice.
  if (fullPath.size() < kMaxPath || StartsWith(fullPath, kLongPrefix, kLongPrefixLength)) return fullPath;
  if (HasDriveRoot(fullPath, 0)) return kLongPrefix + fullPath;
  // The prefix takes the place of the two leading backslashes, so a path of 300 units becomes 306;
  // a drive path of 300 becomes 304.
  if (fullPath.size() >= 2 && fullPath[0] == L'\\' && fullPath[1] == L'\\' && HasServerShare(fullPath, 2))
    return kLongUncPrefix + fullPath.substr(2);
  return fullPath;
}

}  // namespace kiv
