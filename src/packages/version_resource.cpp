#include "packages/version_resource.h"

#include <vector>

namespace kiv {
namespace {

constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint16_t kVersionType = 16;  // RT_VERSION
constexpr uint16_t kVersionName = 1;   // VS_VERSION_INFO
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr uint32_t kFixedInfoSize = 52;
// A version block's own length is 16 bits, so its root value lies within
// this many bytes of its start, whatever size the resource claims.
constexpr uint32_t kBlockReadLimit = 64 * 1024;

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

class ImageReader {
 public:
  explicit ImageReader(const FileBytesAt& readAt) : readAt_(readAt) {}

  // The section table; false when the bytes are no PE image.
  bool ReadHeaders(uint32_t& resourceRva) {
    uint8_t dos[64];
    if (!readAt_(0, sizeof dos, dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const uint32_t peOffset = Load32(dos + 0x3C);
    // Signature, file header and the optional header's magic.
    uint8_t pe[26];
    if (peOffset > UINT32_MAX - 4096 || !readAt_(peOffset, sizeof pe, pe) || Load32(pe) != kPeSignature) return false;
    const uint16_t sectionCount = Load16(pe + 6);
    const uint16_t optionalSize = Load16(pe + 20);
    const uint16_t magic = Load16(pe + 24);
    // Where the data directories start, and the end of the resource entry.
    const uint32_t directories = magic == kPe32Magic ? 96 : magic == kPe32PlusMagic ? 112 : 0;
    const uint32_t needed = directories + (kResourceDirectoryIndex + 1) * 8;
    uint8_t optional[112 + (kResourceDirectoryIndex + 1) * 8];
    if (directories == 0 || optionalSize < needed || !readAt_(peOffset + 24, needed, optional)) return false;
    if (Load32(optional + directories - 4) <= kResourceDirectoryIndex) return false;  // NumberOfRvaAndSizes
    resourceRva = Load32(optional + directories + kResourceDirectoryIndex * 8);
    if (resourceRva == 0) return false;
    sections_.resize(sectionCount * kSectionHeaderSize);
    return sections_.empty() ||
           readAt_(peOffset + 24 + optionalSize, static_cast<uint32_t>(sections_.size()), sections_.data());
  }

  // size bytes at the relative virtual address rva, all within the raw data
  // of one section.
  bool ReadRva(uint32_t rva, uint32_t size, uint8_t* out) const {
    for (size_t at = 0; at < sections_.size(); at += kSectionHeaderSize) {
      const uint32_t virtualAddress = Load32(&sections_[at + 12]);
      const uint32_t rawSize = Load32(&sections_[at + 16]);
      const uint32_t rawOffset = Load32(&sections_[at + 20]);
      if (rva < virtualAddress || rva - virtualAddress >= rawSize) continue;
      const uint32_t within = rva - virtualAddress;
      if (size > rawSize - within || within > UINT32_MAX - rawOffset) return false;
      return readAt_(rawOffset + within, size, out);
    }
    return false;
  }

 private:
  static constexpr size_t kSectionHeaderSize = 40;
  const FileBytesAt& readAt_;
  std::vector<uint8_t> sections_;
};

// One resource directory with all its entries, read at once: a directory
// may declare 131,070 entries, the language directory is searched once per
// preferred language, and each read walks the section table. Entries that do
// not all lie in one section's raw data make the directory missing.
class ResourceDirectory {
 public:
  bool Read(const ImageReader& image, uint32_t rva) {
    uint8_t header[16];
    if (!image.ReadRva(rva, sizeof header, header)) return false;
    named_ = Load16(header + 12);
    entries_.resize((named_ + Load16(header + 14)) * size_t{8});
    return entries_.empty() || image.ReadRva(rva + 16, static_cast<uint32_t>(entries_.size()), entries_.data());
  }

  // The entry for id whose kind (subdirectory or data) is wanted; with any
  // id, the first entry of that kind, named or not. Its target is relative
  // to the resource root.
  bool Find(bool anyId, uint16_t id, bool subdirectory, uint32_t& target) const {
    for (size_t at = anyId ? 0 : named_ * size_t{8}; at < entries_.size(); at += 8) {
      const uint32_t name = Load32(&entries_[at]);
      const uint32_t to = Load32(&entries_[at + 4]);
      if (((to & kSubdirectoryBit) != 0) != subdirectory) continue;
      if (anyId || ((name & kSubdirectoryBit) == 0 && (name & 0xFFFF) == id)) {
        target = to & ~kSubdirectoryBit;
        return true;
      }
    }
    return false;
  }

 private:
  uint32_t named_ = 0;
  std::vector<uint8_t> entries_;
};

// The version block's root value, as the system's query of "\" finds it:
// after the key (wide in a 32-bit block, 8-bit in a 16-bit one, whose key
// starts with a printable byte where the 32-bit block has its type), on the
// next 4-byte boundary.
bool RootValue(const std::vector<uint8_t>& block, FixedFileVersion& version) {
  if (block.size() < 6) return false;
  const uint32_t valueSize = Load16(&block[2]);
  size_t at = 0;
  if (block[4] >= ' ') {
    at = 4;
    while (at < block.size() && block[at] != 0) ++at;
    at += 1;
  } else {
    at = 6;
    while (at + 1 < block.size() && Load16(&block[at]) != 0) at += 2;
    at += 2;
  }
  at = (at + 3) & ~size_t{3};
  if (valueSize < kFixedInfoSize || at > block.size() || block.size() - at < kFixedInfoSize) return false;
  const uint8_t* info = &block[at];
  if (Load32(info) != kFixedInfoSignature) return false;
  const uint32_t ms = Load32(info + 8);
  const uint32_t ls = Load32(info + 12);
  version.parts[0] = static_cast<uint16_t>(ms >> 16);
  version.parts[1] = static_cast<uint16_t>(ms);
  version.parts[2] = static_cast<uint16_t>(ls >> 16);
  version.parts[3] = static_cast<uint16_t>(ls);
  return true;
}

}  // namespace

bool FindFixedFileVersion(const FileBytesAt& readAt, const uint16_t* preferredLanguages, size_t languageCount,
                          FixedFileVersion& version) {
  ImageReader image(readAt);
  uint32_t root = 0;
  uint32_t names = 0;
  uint32_t languages = 0;
  ResourceDirectory directory;
  if (!image.ReadHeaders(root) || !directory.Read(image, root) ||
      !directory.Find(false, kVersionType, true, names) || !directory.Read(image, root + names) ||
      !directory.Find(false, kVersionName, true, languages) || !directory.Read(image, root + languages)) {
    return false;
  }
  uint32_t chosen = 0;
  bool found = false;
  for (size_t i = 0; i < languageCount && !found; ++i) {
    found = directory.Find(false, preferredLanguages[i], false, chosen);
  }
  if (!found && !directory.Find(true, 0, false, chosen)) return false;

  uint8_t data[16];
  if (!image.ReadRva(root + chosen, sizeof data, data)) return false;
  const uint32_t blockRva = Load32(data);
  const uint32_t blockSize = Load32(data + 4);
  if (blockSize == 0) return false;
  std::vector<uint8_t> block(blockSize < kBlockReadLimit ? blockSize : kBlockReadLimit);
  if (!image.ReadRva(blockRva, static_cast<uint32_t>(block.size()), block.data())) return false;
  return RootValue(block, version);
}

}  // namespace kiv
