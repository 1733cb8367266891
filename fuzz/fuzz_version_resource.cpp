// Decodes bytes as an executable file and looks for its fixed file version.
//
// The input is the whole file. Its DOS header bytes 2 to 17, which the
// decoder never reads, also give the preferred languages: byte 2 % 8 of
// them, 16-bit little-endian from byte 4 on, so that one input can prefer a
// language its resource holds. The file refuses reads past its end after
// copying the bytes it has, as a short ReadFile does, so a read into too
// small a buffer is caught either way.
//
// A decode reads at most the DOS, PE and optional headers, the section
// table, three resource directories (header, then all entries), a data entry
// and a block: 12 reads, however many sections, entries or languages the
// file declares. A version found must be the same on a second decode and
// must come from a fixed file info in the file: its signature, then 4 bytes,
// then the file version's two 32-bit halves.

#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "packages/version_resource.h"

namespace {

constexpr size_t kLanguageCountAt = 2;
constexpr size_t kLanguagesAt = 4;
constexpr size_t kMaxLanguages = 7;
constexpr size_t kMaxReads = 12;

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool HoldsFixedInfo(const uint8_t* data, size_t size, const kiv::FixedFileVersion& version) {
  const uint32_t ms = static_cast<uint32_t>(version.parts[0]) << 16 | version.parts[1];
  const uint32_t ls = static_cast<uint32_t>(version.parts[2]) << 16 | version.parts[3];
  for (size_t at = 0; size >= 16 && at <= size - 16; ++at) {
    if (Load32(data + at) == 0xFEEF04BDu && Load32(data + at + 8) == ms && Load32(data + at + 12) == ls) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv;
  size_t reads = 0;
  const FileBytesAt readAt = [data, size, &reads](uint32_t offset, uint32_t count, uint8_t* out) {
    ++reads;
    const size_t available = offset < size ? size - offset : 0;
    if (available != 0) std::memcpy(out, data + offset, count < available ? count : available);
    return count <= available;
  };

  uint16_t languages[kMaxLanguages] = {};
  size_t languageCount = size > kLanguagesAt + 2 * kMaxLanguages ? data[kLanguageCountAt] % (kMaxLanguages + 1) : 0;
  for (size_t i = 0; i < languageCount; ++i) {
    languages[i] = static_cast<uint16_t>(data[kLanguagesAt + 2 * i] | data[kLanguagesAt + 2 * i + 1] << 8);
  }

  FixedFileVersion first;
  const bool found = FindFixedFileVersion(readAt, languages, languageCount, first);
  KIV_FUZZ_CHECK(reads <= kMaxReads, "a decode reads each header, directory and block once");
  FixedFileVersion second;
  KIV_FUZZ_CHECK(FindFixedFileVersion(readAt, languages, languageCount, second) == found,
                 "a second decode finds a version exactly when the first did");
  if (!found) return 0;
  KIV_FUZZ_CHECK(std::memcmp(first.parts, second.parts, sizeof first.parts) == 0, "a second decode finds the same version");
  KIV_FUZZ_CHECK(HoldsFixedInfo(data, size, first), "the version comes from a fixed file info in the file");
  return 0;
}
