// Writes the seed corpora of the fuzz targets: valid files made with the
// project's own writers, and truncated and hostile variants of them.
//
//   make_seeds OUTPUT_DIR   writes OUTPUT_DIR/<target>/<seed name>
//
// The committed corpora under fuzz/corpus hold this program's output (plus
// inputs merged from fuzzing runs and regression cases); the fuzz_seeds
// test checks that the committed copies still match it.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "call_answer_input.h"
#include "choice_fuzz_world.h"
#include "config/use_kiv_file.h"
#include "format/data_file.h"
#include "format/value_stream.h"
#include "history_fuzz_env.h"
#include "packages/install_history.h"
#include "support/version_image.h"

namespace kiv {
namespace fuzz {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Writes each seed to root/target/name. A failed write is reported and remembered, and the
// remaining seeds are still written.
class SeedWriter {
 public:
  explicit SeedWriter(fs::path root) : root_(std::move(root)) {}

  void Add(const char* target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    // Binary mode keeps LF bytes from being expanded on Windows, and trunc replaces the seed of an
    // earlier run.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test covers opening and writing, since a stream that failed to open stays in its failed
    // state.
    if (!out) {
      std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).string().c_str());
      failed_ = true;
    }
  }

  bool Failed() const { return failed_; }

 private:
  fs::path root_;
  bool failed_ = false;
};

// The size must not exceed the number of bytes given; it is not checked here.
Bytes Prefix(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }

// The bytes a writer puts into a stream of capacity bytes.
Bytes Stream(uint32_t capacity, const std::function<void(ValueStream&)>& write) {
  // The buffer starts at full capacity and is then cut to what was written: two 32-bit values in a
  // 64-byte stream give 8 bytes.
  Bytes bytes(capacity);
  ValueStream writer(bytes.data(), capacity, STREAM_WRITE);
  write(writer);
  bytes.resize(writer.BytesUsed());
  return bytes;
}

Bytes Int32Args(const std::vector<int32_t>& values) {
  return Stream(kCallDataCapacity, [&](ValueStream& s) {
    for (int32_t value : values) {
      // CallArg takes the value's address and the list's elements are const, so each value goes
      // through a local copy.
      int32_t copy = value;
      s.WriteArg(CallArg{ARG_INT32, &copy});
    }
  });
}

void CallAnswerSeeds(SeedWriter& seeds) {
  const char* t = "fuzz_call_answer";
  // An operation byte holds the operation in its two low bits and the argument's type code above
  // them.
  const uint8_t kUnknownType = kOpReadTypedArg | (7 << 2);
  const uint8_t kInt32ByCode = kOpReadTypedArg | (ARG_INT32 << 2);
  // outputShape 0, 1, 2: one, two, three outputs.
  seeds.Add(t, "one-output", EncodeCallAnswerInput(4, 0, {kOpReadInt32Arg}, Int32Args({0})));
  // Five 4-byte values fill the 20 bytes claimed, but three are read, which leaves 8 bytes over.
  seeds.Add(t, "three-outputs-surplus-bytes",
            EncodeCallAnswerInput(20, 2, {kOpReadInt32Arg, kOpReadInt32Arg, kOpReadInt32Arg},
                                  Int32Args({1, -1, 0x7FFFFFFF, 4, 5})));
  // The claimed 6 bytes end two bytes into the second value, although the field holds all three.
  // The smallest int32_t is written as a difference because the literal 2147483648 does not fit an
  // int.
  seeds.Add(t, "stops-inside-second-of-three", EncodeCallAnswerInput(6, 2, {}, Int32Args({-2147483647 - 1, 2, 3})));
  seeds.Add(t, "empty-answer-two-outputs", EncodeCallAnswerInput(0, 1, {kOpReadUInt32}, {}));
  seeds.Add(t, "header-cut", Prefix(EncodeCallAnswerInput(4, 0, {}, {}), 5));

  // A string is stored as a 4-byte length and its text, so capacity - 4 characters fill the field
  // exactly.
  const Bytes fullField = Stream(kCallDataCapacity, [](ValueStream& s) { s.WriteString(std::string(kCallDataCapacity - 4, 'x')); });
  seeds.Add(t, "data-field-full", EncodeCallAnswerInput(kCallDataCapacity, 2, {kOpReadString, kOpReadUInt32}, fullField));
  // The field is the same full one; only the claimed size goes one byte beyond the capacity.
  seeds.Add(t, "data-size-1057", EncodeCallAnswerInput(kCallDataCapacity + 1, 2, {kOpReadString}, fullField));
  seeds.Add(t, "data-size-ffffffff", EncodeCallAnswerInput(0xFFFFFFFF, 1, {kOpReadString}, fullField));

  // Each length is larger than the 20 bytes claimed. 100 is included because it is a plausible
  // length, where the other two are at the limits of 31 and 32 bits.
  for (uint32_t length : {0x7FFFFFFFu, 0xFFFFFFFFu, 100u}) {
    const Bytes field = Stream(64, [&](ValueStream& s) {
      // This length stands where the reader expects a string; WriteString then adds its own length
      // and text behind it.
      s.WriteUInt32(length);
      s.WriteString("C:\\Kiv");
    });
    char name[48];
    std::snprintf(name, sizeof name, "string-length-%x", length);
    seeds.Add(t, name, EncodeCallAnswerInput(20, 0, {kOpReadString, kOpReadUInt32}, field));
  }

  const Bytes mixed = Stream(kCallDataCapacity, [](ValueStream& s) {
    int32_t minusOne = -1;
    s.WriteUInt32(0x65EF0);
    s.WriteString("C:\\Program Files\\Kiv\\KivPlatform.exe");
    s.WriteArg(CallArg{ARG_INT32, &minusOne});
    s.WriteString(std::string());
    s.WriteUInt32(7);
  });
  // The operations follow the order of the writes. The final 7 is written as unsigned and read as
  // an int32 argument, and the unknown type comes when no data is left.
  seeds.Add(t, "mixed-operations",
            EncodeCallAnswerInput(static_cast<uint32_t>(mixed.size()), 1,
                                  {kOpReadUInt32, kOpReadString, kInt32ByCode, kOpReadString, kOpReadInt32Arg, kUnknownType},
                                  mixed));
  // Here the unknown type comes first, with both values still unread and a valid operation after
  // it.
  seeds.Add(t, "unknown-type-code", EncodeCallAnswerInput(8, 1, {kUnknownType, kOpReadInt32Arg}, Int32Args({9, 10})));
}

// UTF-16LE bytes, one unit per element, so that lone surrogates can be
// written.
Bytes Utf16Le(const std::u16string& text, bool withByteOrderMark) {
  // The low byte goes first, so '[' becomes 5B 00, and the mark FF FE is 0xFEFF in the same order.
  Bytes bytes;
  if (withByteOrderMark) bytes = {0xFF, 0xFE};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// The mark is always written, since it is what tells the settings target to refuse the file as
// big-endian.
Bytes Utf16Be(const std::u16string& text) {
  Bytes bytes = {0xFE, 0xFF};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
  }
  return bytes;
}

void SettingsSeeds(SeedWriter& seeds) {
  const char* t = "fuzz_settings";
  const std::u16string switchOn = u"[Platform]\r\nUseLocalPlatform=1\r\n";
  seeds.Add(t, "switch-on-bom-crlf", Utf16Le(switchOn, true));
  // With no mark, the zero high bytes of the ASCII text are what identify it as UTF-16LE.
  seeds.Add(t, "switch-off-no-bom-lf", Utf16Le(u"; written by hand\n[Platform]\nUseLocalPlatform=0\n", false));
  // The first "k=1" is dropped because no section is open. "[]" is no header, so "after" lands in
  // "s"; the second "[s]" reopens that section; "Main" and "main" are two sections, as names are
  // compared exactly.
  seeds.Add(t, "line-rules",
            Utf16Le(u"k=1\n[s]\nkey = value\na=1#2#3\n#name=1\n# comment\n=v\n[]\nafter=empty header\n"
                    u"[a]b]\n[a] x=1\n [a]\n[t]\n[s]\nk=2\n[Main]\nm=1\n[main]\nm=2\n",
                    false));
  // Covers blanks, signs, trailing text and both limits: "12abc" gives 12, "0x10" gives 0 because
  // the base is ten, 99999999999 clamps to 2147483647, and -2147483649 clamps to -2147483648.
  seeds.Add(t, "number-forms",
            Utf16Le(u"[Platform]\nUseLocalPlatform= 7\n[n]\na=12abc\nb=abc\nc=\nd=\t+7\ne=-3\nf=0x10\n"
                    u"g=99999999999\nh=-2147483648\ni=-2147483649\nj=2147483647\nk=--1\n",
                    true));
  Bytes odd = Utf16Le(switchOn, true);
  // Half a unit at the end, which the reading drops, so the switch is still on.
  odd.push_back('1');
  seeds.Add(t, "odd-byte-count", odd);

  std::u16string surrogates = u"[Platform]\nUseLocalPlatform=";
  // This unit stands before the "1" in the switch's value, so the number has no leading digit and
  // is 0.
  surrogates.push_back(0xD800);
  surrogates += u"1\n[";
  surrogates.push_back(0xDC00);
  surrogates += u"]\nk=";
  surrogates.push_back(0xDFFF);
  surrogates += u"\n[";
  // These two units form a proper pair, unlike the lone ones before them.
  surrogates.push_back(0xD83D);
  surrogates.push_back(0xDE00);
  surrogates += u"]\n";
  surrogates.push_back(0xFFFF);
  surrogates += u"=";
  // The byte order mark counts only at the start of a file; here it is an ordinary unit of a
  // value.
  surrogates.push_back(0xFEFF);
  seeds.Add(t, "lone-surrogates", Utf16Le(surrogates, false));

  seeds.Add(t, "big-endian", Utf16Be(switchOn));
  const std::string eightBit = "[Platform]\r\nUseLocalPlatform=1\r\n";
  seeds.Add(t, "eight-bit-text", Bytes(eightBit.begin(), eightBit.end()));
  // Holds sequences of two, three and four bytes, and blanks around the header's name and the key
  // that trimming must remove.
  const std::string utf8 =
      "\xEF\xBB\xBF [ Platform ]\r\n\tUseLocalPlatform = 1\r\n[\xC3\x84\xE4\xB8\xAD]\n\xF0\x9F\x9A\x80=\xE2\x82\xAC\n";
  seeds.Add(t, "utf8-bom-trimmed-names", Bytes(utf8.begin(), utf8.end()));
  // The reading fails at E9, a three-byte lead followed by a space, so the complete switch line
  // before it must be discarded too. The sequences behind it are an overlong form, a surrogate, a
  // code point above 0x10FFFF and one cut off by the end.
  const std::string ansi = "[Platform]\r\nUseLocalPlatform=1\r\n; caf\xE9 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE4\xB8";
  seeds.Add(t, "not-utf8", Bytes(ansi.begin(), ansi.end()));
  seeds.Add(t, "empty", {});
  // A mark alone is a readable file without units, while the single FF below is too short for a
  // mark and is refused as UTF-8.
  seeds.Add(t, "bom-only", {0xFF, 0xFE});
  seeds.Add(t, "one-byte", {0xFF});

  std::u16string nul = u"[Plat";
  // NULs are appended one by one because building a string from a literal stops at the first NUL.
  // The names keep them, so this is not the Platform section.
  nul.push_back(0);
  nul += u"form]\nUse";
  nul.push_back(0);
  nul += u"=1\n";
  seeds.Add(t, "nul-units", Utf16Le(nul, true));

  std::u16string longLine = u"[Platform]\nUseLocalPlatform=";
  // 1100 digits overflow even long long and must clamp to 2147483647. The '#' cuts off the '='
  // signs, which must not start another key.
  longLine.append(1100, u'1');
  longLine += u"#";
  longLine.append(40, u'=');
  seeds.Add(t, "line-longer-than-1024", Utf16Le(longLine, true));
}

// A path whose normalised form exists, or does not, on the fuzz machine.
std::string PathThat(bool exists, const std::string& folder, const std::string& file) {
  // Counts up until the path's hash gives the wanted answer, about every second try. The hash
  // depends on nothing but the path, so every run picks the same names.
  for (int i = 0;; ++i) {
    const std::string path = folder + std::to_string(i) + "\\" + file;
    if (FuzzFileExists(WidenBytes(path)) == exists) return path;
  }
}

HistoryRecord Record(const std::string& dstPath, const std::string& version, uint32_t mask,
                     std::vector<std::string> sources) {
  HistoryRecord record;
  record.dstPath = dstPath;
  record.version = version;
  record.ownedModuleFlag = mask;
  record.srcPaths = std::move(sources);
  return record;
}

void HistorySeeds(SeedWriter& seeds) {
  const char* t = "fuzz_history";
  const std::string dstA = PathThat(true, "C:\\ProgramData\\Kiv\\Packages\\A", "KivPlatform.exe");
  // Written with '/', so the decoder must normalise the destination to get its key.
  const std::string dstB = PathThat(true, "C:/ProgramData/Kiv/Packages/B", "KivPlatform.exe");
  const std::string dstGone = PathThat(false, "C:\\ProgramData\\Kiv\\Packages\\Gone", "KivPlatform.exe");
  const std::string srcA = PathThat(true, "D:\\Apps\\First", "KivPlatform.exe");
  const std::string srcB = PathThat(true, "D:\\Apps\\Second", "KIVPLATFORM.EXE");
  const std::string srcGone = PathThat(false, "D:\\Apps\\Gone", "KivPlatform.exe");

  // The missing source stands between two that exist, so dropping it must not disturb the one
  // after it.
  const HistoryRecord a = Record(dstA, "2.1.0.7", 0x3, {srcA, srcGone, srcB});
  const HistoryRecord b = Record(dstB, "10.0", 0xF, {srcB});
  const Bytes twoRecords = EncodeInstallHistory({a, b});
  seeds.Add(t, "two-records", twoRecords);
  // The record with the missing destination must still be read to its end, or the second one would
  // start at the wrong byte.
  seeds.Add(t, "missing-destination-first", EncodeInstallHistory({Record(dstGone, "9.9", 0x1, {srcA}), b}));
  // Both records share one key, and the second also lists one source twice.
  seeds.Add(t, "same-destination-twice", EncodeInstallHistory({a, Record(dstA, "3.0", 0x8, {srcB, srcB})}));
  seeds.Add(t, "no-sources", EncodeInstallHistory({Record(dstB, "", 0, {})}));
  seeds.Add(t, "count-zero", EncodeInstallHistory({}));
  // Paths the reader never looks up, beside one it does.
  seeds.Add(t, "paths-not-fully-qualified",
            EncodeInstallHistory({Record("KivPlatform.exe", "1.0", 0x1, {srcA}),
                                  Record("C:KivPlatform.exe", "1.0", 0x1, {}),
                                  Record("\\\\.\\C:\\Kiv\\KivPlatform.exe", "1.0", 0x1, {}),
                                  Record("C:\\Kiv\\KivPlatfor?.exe", "1.0", 0x1, {}),
                                  Record(dstA, "2.0", 0x3, {"..\\Setup\\KivPlatform.exe", "\\Setup\\*.exe",
                                                            std::string("D:\\Src\0\\KivPlatform.exe", 23), srcB})}));
  seeds.Add(t, "eight-bit-paths", EncodeInstallHistory({Record(PathThat(true, "C:\\Programme\\K\xE9v", "Kiv\xFFPlatform.exe"),
                                                               "1.0", 0x4, {PathThat(true, "E:\\\x80\x81", "x.exe")})}));

  // Cut inside the magic number, after it, and inside each field of the
  // second record.
  for (size_t cut : {size_t{0}, size_t{2}, size_t{4}, size_t{6}, twoRecords.size() - 1, twoRecords.size() - 20}) {
    seeds.Add(t, "two-records-cut-at-" + std::to_string(cut), Prefix(twoRecords, cut));
  }
  // EncodeDataFile writes the magic number itself, so an empty callback leaves nothing else in the
  // file.
  seeds.Add(t, "magic-only", EncodeDataFile([](ValueStream&) {}));
  // Uses Stream because EncodeDataFile would write the correct magic number.
  seeds.Add(t, "magic-plus-one", Stream(64, [](ValueStream& s) {
              s.WriteUInt32(DATA_FILE_MAGIC + 1);
              s.WriteUInt32(0);
            }));

  // Writes a count that need not match the number of records after it.
  auto countThen = [](uint32_t count, const std::vector<HistoryRecord>& records) {
    return EncodeDataFile([&](ValueStream& s) {
      s.WriteUInt32(count);
      for (const HistoryRecord& record : records) WriteHistoryRecord(s, record);
    });
  };
  seeds.Add(t, "count-three-two-records", countThen(3, {a, b}));
  seeds.Add(t, "count-ffffffff", countThen(0xFFFFFFFF, {a}));
  for (uint32_t length : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    char name[48];
    std::snprintf(name, sizeof name, "dst-length-%x", length);
    seeds.Add(t, name, EncodeDataFile([&](ValueStream& s) {
                s.WriteUInt32(1);
                // The huge length takes the place of the destination's own, with the real string
                // behind it.
                s.WriteUInt32(length);
                s.WriteString(dstA);
              }));
    std::snprintf(name, sizeof name, "src-count-%x", length);
    // The record is valid up to its source count, so the huge count is reached only after the
    // earlier fields were read. One real source follows it.
    seeds.Add(t, name, EncodeDataFile([&](ValueStream& s) {
                s.WriteUInt32(1);
                s.WriteString(dstA);
                s.WriteString("1.0");
                s.WriteUInt32(0);
                s.WriteUInt32(length);
                s.WriteString(srcA);
              }));
  }

  // A last record whose version fills the file to exactly the read limit,
  // and the same record one byte longer, which crosses it.
  const uint32_t before = static_cast<uint32_t>(EncodeInstallHistory({a, Record(dstB, "", 0x2, {})}).size());
  // Each character of the version adds one byte, so the difference fills the file exactly: if the
  // record without a version ended at 300, 65,236 nines would be needed.
  const std::string filling(DATA_FILE_READ_LIMIT - before, '9');
  const Bytes exactLimit = EncodeInstallHistory({a, Record(dstB, filling, 0x2, {})});
  seeds.Add(t, "exactly-65536-bytes", exactLimit);
  Bytes beyond = exactLimit;
  // This byte lies behind the last record, so both records still end within the limit.
  beyond.push_back(0xEE);
  seeds.Add(t, "65537-bytes-payload-within-limit", beyond);
  // The magic number and the count are written by hand into a stream with room for one byte more
  // than the limit.
  const Bytes crossing = Stream(DATA_FILE_READ_LIMIT + 1, [&](ValueStream& s) {
    s.WriteUInt32(DATA_FILE_MAGIC);
    s.WriteUInt32(2);
    WriteHistoryRecord(s, a);
    WriteHistoryRecord(s, Record(dstB, filling + "9", 0x2, {}));
  });
  seeds.Add(t, "65537-bytes-record-crossing-limit", crossing);
}

void UseKivSeeds(SeedWriter& seeds) {
  const char* t = "fuzz_use_kiv";
  const Bytes valid = EncodeUseKivFile("C:\\Program Files\\Kiv\\KivPlatform.exe");
  seeds.Add(t, "valid", valid);
  seeds.Add(t, "empty-path", EncodeUseKivFile(""));
  seeds.Add(t, "eight-bit-path", EncodeUseKivFile("C:\\Programme\\K\xE9v\\\x81\x40.exe"));
  Bytes surplus = valid;
  // Bytes after the path are allowed: the target compares only as many bytes as re-encoding the
  // path gives.
  surplus.insert(surplus.end(), {0xF0, 0x5E, 0x06, 0x00, 0xFF});
  seeds.Add(t, "surplus-bytes", surplus);
  seeds.Add(t, "empty-file", {});
  // The file is a 4-byte magic number, a 4-byte length and the path, so cuts at 3, 4 and 6 end in
  // or after a different field. With 3 bytes it is no data file; from 4 on it is an incomplete
  // one.
  seeds.Add(t, "cut-inside-magic", Prefix(valid, 3));
  seeds.Add(t, "magic-only", Prefix(valid, 4));
  seeds.Add(t, "cut-inside-count", Prefix(valid, 6));
  seeds.Add(t, "cut-inside-path", Prefix(valid, valid.size() - 1));
  seeds.Add(t, "magic-plus-one", Stream(64, [](ValueStream& s) {
              s.WriteUInt32(DATA_FILE_MAGIC + 1);
              s.WriteString("C:\\Kiv\\KivPlatform.exe");
            }));
  for (uint32_t length : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    char name[48];
    std::snprintf(name, sizeof name, "path-length-%x", length);
    seeds.Add(t, name, EncodeDataFile([&](ValueStream& s) {
                s.WriteUInt32(length);
                s.WriteString("C:\\Kiv\\KivPlatform.exe");
              }));
  }

  // The longest path that fits, alone, with one byte after the limit, and
  // one byte longer than fits.
  const std::string longest(DATA_FILE_READ_LIMIT - 8, 'p');
  const Bytes exactLimit = EncodeUseKivFile(longest);
  seeds.Add(t, "exactly-65536-bytes", exactLimit);
  Bytes beyond = exactLimit;
  beyond.push_back('q');
  seeds.Add(t, "65537-bytes-path-within-limit", beyond);
  seeds.Add(t, "65537-bytes-path-crossing-limit", Stream(DATA_FILE_READ_LIMIT + 1, [&](ValueStream& s) {
              s.WriteUInt32(DATA_FILE_MAGIC);
              s.WriteString(longest + "q");
            }));
}

// The preferred languages fuzz_version_resource reads from the DOS header.
void Prefer(Bytes& image, const std::vector<uint16_t>& languages) {
  // The target takes this byte modulo 8, so at most seven languages come through. Seven of them
  // end at byte 17, well before the PE header offset at 0x3C.
  image[2] = static_cast<uint8_t>(languages.size());
  for (size_t i = 0; i < languages.size(); ++i) test::Put16(image, 4 + 2 * i, languages[i]);
}

void VersionResourceSeeds(SeedWriter& seeds) {
  using namespace test;
  const char* t = "fuzz_version_resource";
  // The optional header follows the 4-byte PE signature and the 20-byte file header.
  const size_t optional = kPeOffset + 24;
  const size_t rsrc = kSectionOffset;
  const size_t section = SectionHeaderAt(0x10b);
  const size_t dataEntry = kOnlyDataEntry;
  const Bytes valid = BuildImage(ImageSpec());
  // Changes a fresh copy of the valid image, so each seed differs from it by its own damage alone.
  auto spoilt = [&](const std::function<void(Bytes&)>& spoil) {
    Bytes image = valid;
    spoil(image);
    return image;
  };

  seeds.Add(t, "one-language", valid);
  ImageSpec several;
  several.languages = {{0x0407, {4, 0, 0, 0}}, {0x0409, {5, 0, 0, 0}}, {0x0000, {6, 0, 0, 0}}};
  Bytes preferSecond = BuildImage(several);
  // The first preferred language is not in the resource and the second is, so the search must go
  // on past a miss.
  Prefer(preferSecond, {0x040C, 0x0409});
  seeds.Add(t, "three-languages-second-preferred", preferSecond);
  seeds.Add(t, "three-languages-none-preferred", BuildImage(several));
  ImageSpec plus;
  // The magic number of PE32+, whose data directories start further into the optional header than
  // in PE32.
  plus.magic = 0x20b;
  seeds.Add(t, "pe32-plus", BuildImage(plus));
  ImageSpec narrow;
  narrow.narrowBlock = true;
  seeds.Add(t, "narrow-key-block", BuildImage(narrow));

  // The section count follows the 4-byte signature and the 2-byte machine field.
  seeds.Add(t, "no-sections", spoilt([](Bytes& b) { Put16(b, kPeOffset + 6, 0); }));
  // In PE32 the data directories start at offset 96 with 8 bytes each, and the resource directory
  // is the third, hence 16 more.
  seeds.Add(t, "no-resource-directory", spoilt([&](Bytes& b) { Put32(b, optional + 96 + 16, 0); }));
  seeds.Add(t, "pe-header-offset-fffff000", spoilt([](Bytes& b) { Put32(b, 0x3C, 0xFFFFF000u); }));
  // Each size ends partway into the structure it names: 0x20 is half of the 64-byte DOS header,
  // and 12 is half of the signature and file header together.
  const struct {
    const char* name;
    size_t size;
  } cuts[] = {{"cut-inside-dos-header", 0x20},
              {"cut-inside-pe-header", kPeOffset + 12},
              {"cut-inside-optional-header", optional + 50},
              {"cut-inside-section-table", section + 20},
              {"cut-inside-resource-tree", rsrc + kLanguageDirectory + 4},
              {"cut-inside-block", dataEntry + 16 + 60}};
  for (const auto& cut : cuts) seeds.Add(t, cut.name, Prefix(valid, cut.size));
  seeds.Add(t, "resources-outside-every-section", spoilt([&](Bytes& b) { Put32(b, optional + 96 + 16, 0x9000); }));
  // Offset 20 of a section header is where its data starts in the file.
  seeds.Add(t, "section-data-beyond-file", spoilt([&](Bytes& b) { Put32(b, section + 20, 0x7FFFFF00u); }));
  // A data entry begins with the block's address, followed by its size at offset 4, which the next
  // seed changes.
  seeds.Add(t, "block-outside-every-section", spoilt([&](Bytes& b) { Put32(b, dataEntry, 0x8000); }));
  seeds.Add(t, "block-size-ffffffff", spoilt([&](Bytes& b) { Put32(b, dataEntry + 4, 0xFFFFFFFFu); }));
  // Entries after the header run past the end of the address space.
  seeds.Add(t, "section-at-top-of-address-space", spoilt([&](Bytes& b) {
              // The section and the resource directory move together, so the root is still found.
              // Its header is 16 bytes long, and 0xFFFFFFF0 + 16 wraps to 0 in 32 bits.
              Put32(b, section + 12, 0xFFFFFFF0u);
              Put32(b, optional + 96 + 16, 0xFFFFFFF0u);
            }));
  // Entries past the section, and languages none of which is present.
  seeds.Add(t, "language-count-ffff-each-kind-none-preferred", spoilt([&](Bytes& b) {
              // Offsets 12 and 14 count the named and the numbered entries. Together they claim
              // 131,070 entries of 8 bytes, about 1 MB, far more than the section holds.
              Put16(b, rsrc + kLanguageDirectory + 12, 0xFFFF);
              Put16(b, rsrc + kLanguageDirectory + 14, 0xFFFF);
              Prefer(b, {0x0407, 0x040C, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414});
            }));
  // Offset 20 is the target of the root's first entry. The top bit marks a subdirectory, and the
  // offset 0 below it is the root itself.
  seeds.Add(t, "type-directory-points-to-itself", spoilt([&](Bytes& b) { Put32(b, rsrc + 20, 0x80000000u); }));
  // The root holds the type, the name and the language entry, the first two
  // pointing back at the root.
  seeds.Add(t, "one-directory-at-every-level", spoilt([&](Bytes& b) {
              const uint32_t data = static_cast<uint32_t>(dataEntry - rsrc);
              Put16(b, rsrc + 14, 3);
              // Pairs of id and target in ascending order of id: name 1, type 16 (the version
              // resource) and language 0x0409, which leads to the data entry. Offsets count from
              // the root, hence the subtraction above.
              const uint32_t entries[] = {1, 0x80000000u, 16, 0x80000000u, 0x0409, data};
              for (size_t i = 0; i < 6; ++i) Put32(b, rsrc + 16 + 4 * i, entries[i]);
            }));
  // More than a version block's 16-bit length can hold.
  seeds.Add(t, "block-claims-11000-bytes", spoilt([](Bytes& b) { ClaimBlockSize(b, 0x11000); }));
  // Named entries come before numbered ones in a resource directory, so the version type is no
  // longer the first entry.
  ImageSpec namedTypes;
  namedTypes.namedTypes = 2;
  seeds.Add(t, "named-types-before-version", BuildImage(namedTypes));
  // The data entry starts in the section and ends in the file after it.
  seeds.Add(t, "data-entry-past-section", spoilt([](Bytes& b) { StraddleSectionEnd(b, 8); }));
}

// Machines for fuzz_package_choice (choice_fuzz_world.h): file bits 0-5 the
// packages, 12 the copy beside the library, 13 its other-case twin.
void ChoiceSeeds(SeedWriter& seeds) {
  const char* t = "fuzz_package_choice";
  // Turns file numbers into the mask of existing files: {0, 1, 12} gives 0x1003.
  auto bits = [](std::initializer_list<int> files) {
    uint16_t existing = 0;
    for (int file : files) existing = static_cast<uint16_t>(existing | 1u << file);
    return existing;
  };
  // Version indexes into kVersions.
  const uint8_t v1_0 = 1, v2 = 3, v2_5 = 4, v2_5_0_0 = 5, v3_0 = 7, vEmpty = 10, vBad = 11;
  // Each record lists package, spelling, version index, module mask and sources, in that order.
  auto world = [](uint8_t caseSensitive, uint16_t existing, uint8_t moduleMask, uint8_t besideVersion, uint8_t cut,
                  std::vector<WorldRecord> records) {
    World w;
    w.caseSensitive = caseSensitive;
    w.existing = existing;
    w.moduleMask = moduleMask;
    w.besideVersion = besideVersion;
    w.cut = cut;
    w.records = std::move(records);
    return WriteWorld(w);
  };
  // The newest version is in the middle record, so taking the first or the last one would give a
  // wrong choice. Its mask 0x3 covers the wanted 0x1.
  seeds.Add(t, "newest-of-three",
            world(0, bits({0, 1, 2, 12}), 0x1, v1_0, 0,
                  {{0, kLong, v2, 0x1, {}}, {1, kLong, v3_0, 0x3, {}}, {2, kLong, v2_5, 0x1, {}}}));
  // Package 0 has a later record whose mask 0x0 does not cover 0x1, package 1 does not exist, and
  // package 2 is recorded by its short name.
  seeds.Add(t, "replaced-missing-and-short",
            world(0, bits({0, 2, 12}), 0x1, v1_0, 0,
                  {{0, kLong, v3_0, 0x1, {}}, {0, kSlashes, v2, 0x0, {}}, {1, kLong, v2_5, 0x1, {}},
                   {2, kShort, v2_5_0_0, 0x1, {}}}));
  seeds.Add(t, "case-sensitive-folder-two-files-one-key",
            world(0x2, bits({0, 1, 12}), 0x0, v1_0, 0,
                  {{0, kLong, v2_5, 0x0, {}}, {0, kUpper, v3_0, 0x0, {}}, {1, kLong, v2, 0x0, {}}}));
  // File 12 is absent and only its twin 13 exists, so the reference version has to come from a
  // record that lists the copy as a source.
  seeds.Add(t, "reference-from-a-source",
            world(0x1, bits({0, 1, 2, 13}), 0x0, v1_0, 0,
                  {{0, kLong, v2, 0x0, {1, 4}}, {1, kLong, v2_5, 0x0, {}}, {2, kLong, v1_0, 0x0, {0}}}));
  seeds.Add(t, "no-copy-and-no-source",
            world(0, bits({0, 14}), 0x0, v1_0, 0, {{0, kLong, v2, 0x0, {4, 7}}}));
  // The versions differ as text but not as numbers, and the records stand in reverse package
  // order, so the order in the file must not decide the tie.
  seeds.Add(t, "equal-versions-first-key",
            world(0, bits({0, 1, 12}), 0x0, v2, 0, {{1, kLong, v2_5, 0x0, {}}, {0, kUpper, v2_5_0_0, 0x0, {}}}));
  seeds.Add(t, "copy-without-version", world(0, bits({0, 12}), 0x0, vEmpty, 0, {{0, kLong, v2, 0x0, {}}}));
  // Package 0 has 0x7 of the wanted 0xF. Package 1 has all of it, but its path is not fully
  // qualified.
  seeds.Add(t, "nothing-covers",
            world(0, bits({0, 1, 12}), 0xF, v1_0, 0, {{0, kLong, v3_0, 0x7, {}}, {1, kUnqualified, v3_0, 0xF, {}}}));
  // The last record ends with its source, so the five bytes cut off leave that record incomplete
  // after two whole ones.
  seeds.Add(t, "cut-inside-last-record",
            world(0, bits({0, 1, 2, 12}), 0x0, v1_0, 5,
                  {{0, kLong, v2, 0x0, {}}, {1, kLong, vBad, 0x0, {}}, {2, kLong, v3_0, 0x0, {5}}}));
}

}  // namespace
}  // namespace fuzz
}  // namespace kiv

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTPUT_DIR\n");
    return 2;
  }
  // All the seed functions share this writer, so one failed write anywhere shows in the exit code:
  // 1 for that, 2 for wrong usage.
  kiv::fuzz::SeedWriter seeds{std::filesystem::path(argv[1])};
  kiv::fuzz::CallAnswerSeeds(seeds);
  kiv::fuzz::SettingsSeeds(seeds);
  kiv::fuzz::HistorySeeds(seeds);
  kiv::fuzz::UseKivSeeds(seeds);
  kiv::fuzz::VersionResourceSeeds(seeds);
  kiv::fuzz::ChoiceSeeds(seeds);
  return seeds.Failed() ? 1 : 0;
}
