#include "packages/version_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/version_image.h"

namespace kiv {
namespace {

using namespace test;

FileBytesAt ReaderOf(const Bytes& bytes) {
  return [&bytes](uint32_t offset, uint32_t size, uint8_t* out) {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::memcpy(out, bytes.data() + offset, size);
    return true;
  };
}

std::string Found(const Bytes& image, const std::vector<uint16_t>& preferred = {0}) {
  FixedFileVersion version;
  if (!FindFixedFileVersion(ReaderOf(image), preferred.data(), preferred.size(), version)) return "none";
  return std::to_string(version.parts[0]) + "." + std::to_string(version.parts[1]) + "." +
         std::to_string(version.parts[2]) + "." + std::to_string(version.parts[3]);
}

// The reads of the file that a decode of image asks for.
size_t ReadsOf(const Bytes& image, const std::vector<uint16_t>& preferred) {
  size_t reads = 0;
  const FileBytesAt reader = ReaderOf(image);
  const FileBytesAt counting = [&](uint32_t offset, uint32_t size, uint8_t* out) {
    ++reads;
    return reader(offset, size, out);
  };
  FixedFileVersion version;
  FindFixedFileVersion(counting, preferred.data(), preferred.size(), version);
  return reads;
}

TEST(FindFixedFileVersion, ReadsTheFileVersionOfEveryImageAndBlockForm) {
  struct Case {
    const char* name;
    ImageSpec spec;
  };
  ImageSpec plus;
  plus.magic = 0x20b;
  ImageSpec narrow;
  narrow.narrowBlock = true;
  const Case cases[] = {{"32-bit image, wide block", ImageSpec()},
                        {"64-bit image", plus},
                        {"16-bit (8-bit key) block", narrow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Found(BuildImage(c.spec)), "1.2.3.4");
  }
}

TEST(FindFixedFileVersion, ReadsABlockThatClaimsMoreThanItsOwnLengthCanHold) {
  // A version block's length field is 16 bits; the resource may claim more,
  // and the root value at the block's start still counts.
  Bytes image = BuildImage(ImageSpec());
  ClaimBlockSize(image, 0x11000);
  EXPECT_EQ(Found(image), "1.2.3.4");
}

TEST(FindFixedFileVersion, ReadsEachDirectoryOnceHoweverManyEntriesItDeclares) {
  // The language directory is searched once per preferred language: a read
  // per entry would make 65,535 languages, none of them preferred, cost
  // seven reads per entry, each a walk of the section table.
  const std::vector<uint16_t> preferred = {0x0407, 0x040C, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414};
  const Bytes plain = BuildImage(ImageSpec());
  Bytes crowded = plain;
  DeclareEveryLanguageEntry(crowded);
  EXPECT_EQ(Found(crowded, preferred), "1.2.3.4");
  EXPECT_EQ(ReadsOf(crowded, preferred), ReadsOf(plain, preferred));
}

TEST(FindFixedFileVersion, TakesTheFirstPreferredLanguagePresentElseTheFirstListed) {
  ImageSpec spec;
  spec.languages = {{0x0407, {4, 0, 0, 0}}, {0x0409, {5, 0, 0, 0}}, {0x0000, {6, 0, 0, 0}}};
  const Bytes image = BuildImage(spec);
  EXPECT_EQ(Found(image, {0x0000, 0x0409}), "6.0.0.0");
  EXPECT_EQ(Found(image, {0x040C, 0x0409, 0x0407}), "5.0.0.0");
  EXPECT_EQ(Found(image, {0x040C}), "4.0.0.0");
  EXPECT_EQ(Found(image, {}), "4.0.0.0");
}

// A directory lists its named entries first; the version type is found
// among the numbered ones after them, whatever the named ones point to.
TEST(FindFixedFileVersion, FindsTheVersionTypeAfterNamedTypes) {
  for (uint16_t named : {1, 2, 5}) {
    SCOPED_TRACE(std::to_string(named) + " named types");
    ImageSpec spec;
    spec.namedTypes = named;
    EXPECT_EQ(Found(BuildImage(spec)), "1.2.3.4");
  }
}

// The data entry itself, not only the block it names, must lie within one
// section's raw data. The file goes on past the section here, so a read of
// the file alone would succeed.
TEST(FindFixedFileVersion, TakesADataEntryOnlyWhenItEndsWithinTheSection) {
  struct Case {
    uint32_t inside;
    const char* found;
  };
  const Case cases[] = {{16, "1.2.3.4"}, {15, "none"}, {8, "none"}, {4, "none"}, {1, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inside) + " of the entry's 16 bytes in the section");
    Bytes image = BuildImage(ImageSpec());
    StraddleSectionEnd(image, c.inside);
    EXPECT_EQ(Found(image), c.found);
  }
}

TEST(FindFixedFileVersion, FindsNothingInBytesThatAreNoVersionedImage) {
  const Bytes good = BuildImage(ImageSpec());
  const size_t optional = kPeOffset + 24;
  const size_t rsrc = kSectionOffset;
  const size_t block = rsrc + 0x30 + 16 + 8 + 16;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
  };
  const Case cases[] = {
      {"no MZ", [](Bytes& b) { b[1] = 'X'; }},
      {"PE header beyond the file", [](Bytes& b) { Put32(b, 0x3C, 0x7FFFFFF0u); }},
      {"no PE signature", [](Bytes& b) { b[kPeOffset + 1] = 'X'; }},
      {"unknown optional header", [&](Bytes& b) { Put16(b, optional, 0x107); }},
      {"optional header too short for the resource entry", [](Bytes& b) { Put16(b, kPeOffset + 20, 96 + 16); }},
      {"only two data directories", [&](Bytes& b) { Put32(b, optional + 92, 2); }},
      {"no resource directory", [&](Bytes& b) { Put32(b, optional + 96 + 16, 0); }},
      {"section table beyond the file", [](Bytes& b) { Put16(b, kPeOffset + 6, 0xFFFF); }},
      {"resources outside every section", [&](Bytes& b) { Put32(b, optional + 96 + 16, 0x9000); }},
      {"no version type", [&](Bytes& b) { Put32(b, rsrc + 16, 6); }},
      {"version type is no directory", [&](Bytes& b) { Put32(b, rsrc + 20, 0x18); }},
      {"no VS_VERSION_INFO name", [&](Bytes& b) { Put32(b, rsrc + 0x18 + 16, 2); }},
      {"no language entry", [&](Bytes& b) { Put16(b, rsrc + 0x30 + 14, 0); }},
      {"language entry is a directory", [&](Bytes& b) { b[rsrc + 0x30 + 23] |= 0x80; }},
      {"empty block", [&](Bytes& b) { Put32(b, rsrc + 0x30 + 24 + 4, 0); }},
      {"block past the section's raw data", [&](Bytes& b) { Put32(b, rsrc + 0x30 + 24 + 4, 0x1000); }},
      {"value shorter than the fixed info", [&](Bytes& b) { Put16(b, block + 2, 51); }},
      {"wrong fixed info signature", [&](Bytes& b) { b[block + 40] ^= 1; }},
      {"key without its end", [&](Bytes& b) {
         Put32(b, rsrc + 0x30 + 24 + 4, 38);
         Put16(b, block + 36, 'X');
       }},
      {"file cut inside the block", [&](Bytes& b) { b.resize(block + 60); }},
  };
  ASSERT_EQ(Found(good), "1.2.3.4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes spoilt = good;
    c.spoil(spoilt);
    EXPECT_EQ(Found(spoilt), "none");
  }
}

}  // namespace
}  // namespace kiv
