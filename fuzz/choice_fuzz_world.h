#pragma once
// The machine that fuzz_package_choice chooses on, read from the fuzzer's
// bytes, and the writer of those bytes for the seed generator.
//
// The machine has six package folders and the library's folder; each may be
// case-sensitive. Its files (one bit of `existing` each):
//   0-5    C:\Kiv\Pkg<i>\KivPlatform.exe        the packages
//   6-11   C:\KIV\PKG<i>\KIVPLATFORM.EXE        another file only in a
//                                               case-sensitive folder, else
//                                               the same file as 0-5
//   12     C:\App\KivPlatform.exe               the copy beside the library
//   13     C:\App\kivplatform.exe               another file only when the
//                                               library's folder is
//                                               case-sensitive
//   14, 15 C:\Src\Setup<j>\KivPlatform.exe      sources
// A path is looked up with '/' read as '\'; a path with '~' is an 8.3 short
// name, known only as C:\Kiv\PKG<i>~1\KivPlatform.exe and
// C:\APP~1\KivPlatform.exe, whose canonical form is the long one. An
// existing file's canonical form is the path as looked up (short names
// expanded), as on Windows.
//
// Bytes, each field one byte, a missing byte read as 0:
//   caseSensitive  bit 0 the library's folder, bit 1+i package folder i
//   existing       two bytes, low first
//   moduleMask     low four bits
//   besideVersion  index into kVersions (of the copy beside the library)
//   cut            bytes taken off the end of the encoded history
//   count          records, at most kMaxRecords
//   records        each: package | spelling << 3, version, mask, source
//                  count (at most 3), one index into the source paths each

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/normalize_path.h"
#include "packages/package_choice.h"

namespace kiv {
namespace fuzz {

constexpr size_t kPackages = 6;
constexpr size_t kMaxRecords = 12;
constexpr size_t kMaxSources = 3;
constexpr size_t kBesideFile = 12;

const char* const kVersions[] = {"1",     "1.0",   "1.0.0.0", "2",   "2.5", "2.5.0.0", "2.5.0.1", "3.0",
                                 "0.9",   "65535.65535.65535.65535", "", "2.x", "007.1", "1.2.3.4.5",
                                 "99999", "2.05"};
constexpr size_t kVersionCount = sizeof kVersions / sizeof kVersions[0];

enum Spelling : uint8_t { kLong, kUpper, kSlashes, kShort, kUnqualified, kSpellings };

inline std::string PackagePath(size_t package, uint8_t spelling) {
  const std::string digit(1, static_cast<char>('0' + package));
  switch (spelling % kSpellings) {
    case kUpper:
      return "C:\\KIV\\PKG" + digit + "\\KIVPLATFORM.EXE";
    case kSlashes:
      return "C:/Kiv/Pkg" + digit + "/KivPlatform.exe";
    case kShort:
      return "C:\\Kiv\\PKG" + digit + "~1\\KivPlatform.exe";
    case kUnqualified:
      return "Kiv\\Pkg" + digit + "\\KivPlatform.exe";
    default:
      return "C:\\Kiv\\Pkg" + digit + "\\KivPlatform.exe";
  }
}

const char* const kBesideExe = "C:\\App\\KivPlatform.exe";
const char* const kSourcePaths[] = {
    "C:\\App\\KivPlatform.exe",      "C:\\App\\kivplatform.exe",        "C:/App/KivPlatform.exe",
    "C:\\APP~1\\KivPlatform.exe",    "C:\\Src\\Setup0\\KivPlatform.exe", "C:\\Src\\Setup1\\KivPlatform.exe",
    "C:\\Kiv\\Pkg0\\KivPlatform.exe", "KivPlatform.exe",
};
constexpr size_t kSourceCount = sizeof kSourcePaths / sizeof kSourcePaths[0];

struct WorldRecord {
  uint8_t package = 0;
  uint8_t spelling = kLong;
  uint8_t version = 0;
  uint8_t mask = 0;
  std::vector<uint8_t> sources;
};

struct World {
  uint8_t caseSensitive = 0;
  uint16_t existing = 0;
  uint8_t moduleMask = 0;
  uint8_t besideVersion = 0;
  uint8_t cut = 0;
  std::vector<WorldRecord> records;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

inline World ReadWorld(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  World world;
  world.caseSensitive = in.Next();
  world.existing = static_cast<uint16_t>(in.Next() | in.Next() << 8);
  world.moduleMask = in.Next() & 0xF;
  world.besideVersion = static_cast<uint8_t>(in.Next() % kVersionCount);
  world.cut = in.Next();
  const size_t count = in.Next() % (kMaxRecords + 1);
  for (size_t i = 0; i < count; ++i) {
    WorldRecord record;
    const uint8_t where = in.Next();
    record.package = static_cast<uint8_t>((where & 7) % kPackages);
    record.spelling = static_cast<uint8_t>((where >> 3) % kSpellings);
    record.version = static_cast<uint8_t>(in.Next() % kVersionCount);
    record.mask = in.Next() & 0xF;
    const size_t sources = in.Next() % (kMaxSources + 1);
    for (size_t j = 0; j < sources; ++j) record.sources.push_back(static_cast<uint8_t>(in.Next() % kSourceCount));
    world.records.push_back(record);
  }
  return world;
}

inline std::vector<uint8_t> WriteWorld(const World& world) {
  std::vector<uint8_t> bytes = {world.caseSensitive,
                                static_cast<uint8_t>(world.existing & 0xFF),
                                static_cast<uint8_t>(world.existing >> 8),
                                world.moduleMask,
                                world.besideVersion,
                                world.cut,
                                static_cast<uint8_t>(world.records.size())};
  for (const WorldRecord& r : world.records) {
    bytes.push_back(static_cast<uint8_t>(r.package | r.spelling << 3));
    bytes.push_back(r.version);
    bytes.push_back(r.mask);
    bytes.push_back(static_cast<uint8_t>(r.sources.size()));
    bytes.insert(bytes.end(), r.sources.begin(), r.sources.end());
  }
  return bytes;
}

inline bool SameIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (NormalizedPathChar(a[i]) != NormalizedPathChar(b[i])) return false;
  }
  return true;
}

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The world's file system; every question the choice asks is logged.
class WorldMachine final : public ChoiceMachine {
 public:
  explicit WorldMachine(const World& world) : world_(world) {
    for (size_t i = 0; i < kPackages; ++i) {
      const bool sensitive = (world.caseSensitive >> (1 + i)) & 1;
      files_.push_back({Wide(PackagePath(i, kLong)), i, sensitive});
      if (sensitive) files_.push_back({Wide(PackagePath(i, kUpper)), 6 + i, true});
    }
    const bool appSensitive = world.caseSensitive & 1;
    files_.push_back({Wide(kBesideExe), kBesideFile, appSensitive});
    if (appSensitive) files_.push_back({L"C:\\App\\kivplatform.exe", 13, true});
    files_.push_back({Wide(kSourcePaths[4]), 14, false});
    files_.push_back({Wide(kSourcePaths[5]), 15, false});
  }

  std::wstring CanonicalFile(const std::wstring& path) const override {
    lookedUp.push_back(path);
    return Resolve(path);
  }
  std::wstring FileVersion(const std::wstring& path) const override {
    ++versionsRead;
    return Resolve(path) == Wide(kBesideExe) ? Wide(kVersions[world_.besideVersion]) : std::wstring();
  }

  // The lookup itself, unlogged.
  std::wstring Resolve(const std::wstring& path) const {
    std::wstring full = path;
    for (wchar_t& c : full) {
      if (c == L'/') c = L'\\';
    }
    if (full.compare(0, 3, L"C:\\") != 0) return std::wstring();
    if (full.find(L'~') != std::wstring::npos) {
      full = LongForm(full);
      if (full.empty()) return std::wstring();
    }
    for (const File& file : files_) {
      const bool same = file.caseSensitive ? file.path == full : SameIgnoringAsciiCase(file.path, full);
      if (same) return (world_.existing >> file.bit) & 1 ? full : std::wstring();
    }
    return std::wstring();
  }

  mutable std::vector<std::wstring> lookedUp;
  mutable int versionsRead = 0;

 private:
  struct File {
    std::wstring path;
    size_t bit;
    bool caseSensitive;
  };

  static std::wstring LongForm(const std::wstring& shortPath) {
    if (shortPath == L"C:\\APP~1\\KivPlatform.exe") return Wide(kBesideExe);
    for (size_t i = 0; i < kPackages; ++i) {
      if (shortPath == Wide(PackagePath(i, kShort))) return Wide(PackagePath(i, kLong));
    }
    return std::wstring();
  }

  const World& world_;
  std::vector<File> files_;
};

}  // namespace fuzz
}  // namespace kiv
