#pragma once
// The machine that fuzz_history decodes against, shared with the seed
// generator so that its seeds name files that exist there.
//
//   file existence  a path exists when the top bit of the FNV-1a hash of
//                   the UTF-16 units of its normalised form is clear:
//                   deterministic, so one path always gets one answer, about
//                   half of all paths exist, and letter case and '/' against
//                   '\' do not matter, as on Windows. (The low bit would only
//                   be the parity of the odd units.) An existing path is its
//                   own canonical form.
//   ANSI text       each byte becomes the UTF-16 unit of the same value,
//                   so a wide text narrows back to its bytes exactly.

#include <cstdint>
#include <string>

#include "base/normalize_path.h"

namespace kiv {
namespace fuzz {

inline bool FuzzFileExists(const std::wstring& path) {
  uint32_t hash = 2166136261u;
  for (wchar_t unit : NormalizePath(path)) {
    hash ^= static_cast<uint32_t>(unit) & 0xFFFFu;
    hash *= 16777619u;
  }
  return (hash >> 31) == 0;
}

inline std::wstring FuzzCanonicalFile(const std::wstring& path) {
  return FuzzFileExists(path) ? path : std::wstring();
}

inline std::wstring WidenBytes(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (char byte : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
  return wide;
}

// The inverse of WidenBytes; false when a unit is above 0xFF.
inline bool NarrowUnits(const std::wstring& wide, std::string& text) {
  text.clear();
  text.reserve(wide.size());
  for (wchar_t unit : wide) {
    if (static_cast<uint32_t>(unit) > 0xFFu) return false;
    text.push_back(static_cast<char>(static_cast<unsigned char>(unit)));
  }
  return true;
}

}  // namespace fuzz
}  // namespace kiv
