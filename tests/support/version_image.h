#pragma once
// Small executable images with a version resource, as the version-resource
// decoder reads them: for its unit tests and for the seeds of its fuzz
// target, which spoil the bytes at the offsets below.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kiv::test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline uint32_t Get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct Language {
  uint16_t id;
  uint16_t version[4];
};

// A PE image whose one section, at RVA 0x1000 and file offset 0x200, holds
// the resource tree type 16 > name 1 > each language, and each language's
// version block. The product version is 9.8.7.6, so a reader of the wrong
// field fails.
struct ImageSpec {
  uint16_t magic = 0x10b;
  bool narrowBlock = false;
  std::vector<Language> languages = {{0x0409, {1, 2, 3, 4}}};
  // Types named by a string, which a directory lists before every type
  // numbered by an id; all of them lead to one empty directory.
  uint16_t namedTypes = 0;
};

constexpr size_t kPeOffset = 0x80;
constexpr size_t kSectionOffset = 0x200;
constexpr uint32_t kSectionRva = 0x1000;
// The three directories of the tree, from the start of the section: each a
// 16-byte header and its 8-byte entries (without named types; they move the
// other two).
constexpr size_t kTypeDirectory = 0;
constexpr size_t kNameDirectory = 0x18;
constexpr size_t kLanguageDirectory = 0x30;
// In the file: the data entry (block RVA, block size) of the language of an
// image built with one language and no named types.
constexpr size_t kOnlyDataEntry = kSectionOffset + kLanguageDirectory + 16 + 8;

inline size_t OptionalDirectories(uint16_t magic) { return magic == 0x20b ? 112 : 96; }
inline size_t SectionHeaderAt(uint16_t magic) { return kPeOffset + 24 + OptionalDirectories(magic) + 16 * 8; }

inline Bytes BuildImage(const ImageSpec& spec) {
  Bytes rsrc;
  // Named types add their entries and, after the type directory, the one
  // empty directory they all lead to.
  const size_t named = spec.namedTypes;
  const size_t emptyDirectory = kNameDirectory + 8 * named;
  const size_t moved = named == 0 ? 0 : 8 * named + 16;
  const size_t nameDirectory = kNameDirectory + moved;
  const size_t languageDirectory = kLanguageDirectory + moved;
  Put16(rsrc, kTypeDirectory + 12, static_cast<uint32_t>(named));
  Put16(rsrc, kTypeDirectory + 14, 1);  // one id entry, after the named ones
  Put32(rsrc, kTypeDirectory + 16 + 8 * named, 16);
  Put32(rsrc, kTypeDirectory + 20 + 8 * named, static_cast<uint32_t>(0x80000000u | nameDirectory));
  if (named != 0) Put16(rsrc, emptyDirectory + 14, 0);
  Put16(rsrc, nameDirectory + 14, 1);
  Put32(rsrc, nameDirectory + 16, 1);
  Put32(rsrc, nameDirectory + 20, static_cast<uint32_t>(0x80000000u | languageDirectory));
  const size_t count = spec.languages.size();
  Put16(rsrc, languageDirectory + 14, static_cast<uint32_t>(count));
  const size_t entries = languageDirectory + 16 + 8 * count;
  size_t blockAt = entries + 16 * count;
  for (size_t i = 0; i < count; ++i) {
    const Language& language = spec.languages[i];
    Put32(rsrc, languageDirectory + 16 + 8 * i, language.id);
    Put32(rsrc, languageDirectory + 20 + 8 * i, static_cast<uint32_t>(entries + 16 * i));
    Bytes block;
    size_t info = 0;
    const char key[] = "VS_VERSION_INFO";
    if (spec.narrowBlock) {
      block.resize(4 + sizeof key);
      std::memcpy(&block[4], key, sizeof key);
      info = 20;
    } else {
      for (size_t k = 0; k < sizeof key; ++k) Put16(block, 6 + 2 * k, static_cast<uint8_t>(key[k]));
      info = 40;
    }
    Put16(block, 2, 52);
    Put32(block, info, 0xFEEF04BDu);
    Put32(block, info + 4, 0x10000);
    Put32(block, info + 8, static_cast<uint32_t>(language.version[0]) << 16 | language.version[1]);
    Put32(block, info + 12, static_cast<uint32_t>(language.version[2]) << 16 | language.version[3]);
    Put32(block, info + 16, 9u << 16 | 8);
    Put32(block, info + 20, 7u << 16 | 6);
    block.resize(info + 52);
    Put16(block, 0, static_cast<uint32_t>(block.size()));
    Put32(rsrc, entries + 16 * i, static_cast<uint32_t>(kSectionRva + blockAt));
    Put32(rsrc, entries + 16 * i + 4, static_cast<uint32_t>(block.size()));
    rsrc.resize(blockAt);
    rsrc.insert(rsrc.end(), block.begin(), block.end());
    blockAt = (rsrc.size() + 3) & ~size_t{3};
  }
  // The type names, each a 16-bit length and its UTF-16 units, after the
  // blocks: "TYPE1", "TYPE2", ...
  for (size_t i = 0; i < named; ++i) {
    const std::string typeName = "TYPE" + std::to_string(i + 1);
    const size_t at = (rsrc.size() + 1) & ~size_t{1};
    Put16(rsrc, at, static_cast<uint32_t>(typeName.size()));
    for (size_t k = 0; k < typeName.size(); ++k) Put16(rsrc, at + 2 + 2 * k, static_cast<uint8_t>(typeName[k]));
    Put32(rsrc, kTypeDirectory + 16 + 8 * i, static_cast<uint32_t>(0x80000000u | at));
    Put32(rsrc, kTypeDirectory + 20 + 8 * i, static_cast<uint32_t>(0x80000000u | emptyDirectory));
  }
  rsrc.resize((rsrc.size() + 0x1FF) & ~size_t{0x1FF});

  Bytes image(kSectionOffset);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, kPeOffset);
  Put32(image, kPeOffset, 0x00004550);
  Put16(image, kPeOffset + 4, spec.magic == 0x20b ? 0x8664 : 0x14c);
  Put16(image, kPeOffset + 6, 1);
  const size_t directories = OptionalDirectories(spec.magic);
  const size_t optionalSize = directories + 16 * 8;
  Put16(image, kPeOffset + 20, static_cast<uint32_t>(optionalSize));
  const size_t optional = kPeOffset + 24;
  Put16(image, optional, spec.magic);
  Put32(image, optional + directories - 4, 16);
  Put32(image, optional + directories + 2 * 8, kSectionRva);
  Put32(image, optional + directories + 2 * 8 + 4, static_cast<uint32_t>(rsrc.size()));
  const size_t section = SectionHeaderAt(spec.magic);
  std::memcpy(&image[section], ".rsrc", 5);
  Put32(image, section + 8, static_cast<uint32_t>(rsrc.size()));
  Put32(image, section + 12, kSectionRva);
  Put32(image, section + 16, static_cast<uint32_t>(rsrc.size()));
  Put32(image, section + 20, kSectionOffset);
  image.resize(kSectionOffset);
  image.insert(image.end(), rsrc.begin(), rsrc.end());
  return image;
}

// Grows the raw data of the section of a 32-bit image, and the file with
// it, to rawSize bytes; the bytes added are zeros.
inline void GrowSection(Bytes& image, uint32_t rawSize) {
  Put32(image, SectionHeaderAt(0x10b) + 8, rawSize);
  Put32(image, SectionHeaderAt(0x10b) + 16, rawSize);
  image.resize(kSectionOffset + rawSize);
}

// Lets the block of a one-language 32-bit image claim claimed bytes, all in
// the section.
inline void ClaimBlockSize(Bytes& image, uint32_t claimed) {
  Put32(image, kOnlyDataEntry + 4, claimed);
  GrowSection(image, Get32(image, kOnlyDataEntry) - kSectionRva + claimed);
}

// Moves the data entry of a one-language 32-bit image (built without named
// types) to the end of the section's raw data, so that only its first
// `inside` bytes (1 to 16) lie in the section; the file goes on with the
// rest of it, as a later section or an overlay would. The bytes are those
// of the entry the image was built with.
inline void StraddleSectionEnd(Bytes& image, uint32_t inside) {
  const size_t rawSize = image.size() - kSectionOffset;
  const size_t entry = rawSize - inside;
  const Bytes bytes(image.begin() + kOnlyDataEntry, image.begin() + kOnlyDataEntry + 16);
  image.resize(kSectionOffset + entry + 16);
  std::memcpy(&image[kSectionOffset + entry], bytes.data(), bytes.size());
  Put32(image, kSectionOffset + kLanguageDirectory + 20, static_cast<uint32_t>(entry));
}

// Lets the language directory of a one-language 32-bit image declare 65,535
// id entries, all in the section: the built one, the bytes after it, then
// zeros, which read as data entries for language 0.
inline void DeclareEveryLanguageEntry(Bytes& image) {
  Put16(image, kSectionOffset + kLanguageDirectory + 14, 0xFFFF);
  GrowSection(image, kLanguageDirectory + 16 + 0xFFFF * 8);
}

}  // namespace kiv::test
