/*
 * Drives the install history decoder and encoder in memory: records are encoded to bytes,
 * sometimes cut, padded or given a false count, and decoded with a fake machine in place of the
 * file system and the code page. EnvWith builds that machine from a set of normalised paths, and
 * Decode runs the map form of DecodeInstallHistory on it; one test uses the sink form instead.
 * Describe turns maps into text so that results compare as strings. Some later tests swap in their
 * own lookup, which records what was asked or matches letter case exactly. The last two tests pin
 * down the encoder's bytes and its size limit.
 */
#include "packages/install_history.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/normalize_path.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for a thread ANSI code page: bytes widen as Latin-1, except that
// 0x83 is a double-byte lead byte and 0x83 t becomes U+3000 + t.
std::wstring FakeAnsiToWide(const std::string& text) {
  std::wstring wide;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no trail byte and widens like an ordinary one. Otherwise the
    // increment consumes the trail byte, so a 0x5C after 0x83 becomes U+305C and not a path
    // separator.
    if (byte == 0x83 && i + 1 < text.size()) {
      wide += static_cast<wchar_t>(0x3000 + static_cast<unsigned char>(text[++i]));
    } else {
      wide += static_cast<wchar_t>(byte);
    }
  }
  return wide;
}

// A machine that ignores ASCII letter case and takes '/' for '\\': the listed
// files (in normalised form) exist, each spelling its own canonical form.
HistoryDecodeEnv EnvWith(const std::set<std::wstring>& existingFiles,
                         std::vector<HistoryTraceEvent>* events = nullptr) {
  HistoryDecodeEnv env;
  // The set is copied into the lambda because callers pass temporaries such as EnvWith({key}),
  // which are gone by the time the lookup runs. The events vector is held by pointer and has to
  // outlive the environment.
  env.canonicalFile = [existingFiles](const std::wstring& path) {
    // A hit returns the path just as it was asked, and an empty string means there is no such
    // file.
    return existingFiles.count(NormalizePath(path)) != 0 ? path : std::wstring();
  };
  env.toWide = FakeAnsiToWide;
  if (events) env.trace = [events](const HistoryTraceEvent& e) { events->push_back(e); };
  return env;
}

DataFileResult Decode(const Bytes& bytes, KivInfoMap& kivMap, const HistoryDecodeEnv& env) {
  return DecodeInstallHistory(bytes.data(), static_cast<uint32_t>(bytes.size()), kivMap, env);
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t ch : text) {
    if (ch >= 0x20 && ch < 0x7F) {
      out += static_cast<char>(ch);
    } else {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(ch));
      out += escaped;
    }
  }
  return out;
}

// One line per entry, so that a mismatch shows which field differs.
std::string Describe(const KivInfoMap& kivMap) {
  std::string text;
  for (const auto& [key, info] : kivMap) {
    // The destination path is left out of the text on purpose of comparison: expected entries
    // built by Info do not set it. A test that cares about dstPath has to check it directly.
    text += Narrow(key) + " version=" + Narrow(info.desVersion) + " mask=" + std::to_string(info.ownedModuleFlag) +
            " sources={";
    for (const std::wstring& source : info.srcPaths) text += Narrow(source) + ";";
    text += "}\n";
  }
  return text;
}

// Leaves dstPath at its default, which Describe does not print. The sources are given in their
// stored, normalised form.
KivInfo Info(const std::wstring& version, uint32_t mask, std::set<std::wstring> sources) {
  KivInfo info;
  info.desVersion = version;
  info.ownedModuleFlag = mask;
  info.srcPaths = std::move(sources);
  return info;
}

// Writes the given count whether or not it matches the number of records, which
// EncodeInstallHistory offers no way to do. EncodeDataFile puts the magic number in front.
Bytes WithCount(uint32_t count, const std::vector<HistoryRecord>& records) {
  return EncodeDataFile([&](ValueStream& writer) {
    writer.WriteUInt32(count);
    for (const HistoryRecord& record : records) WriteHistoryRecord(writer, record);
  });
}

// Works on its own copy, so the caller's bytes stay whole. A count larger than the size would
// append zero bytes instead of cutting.
Bytes FirstBytes(Bytes bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Paths as a writer puts them in the file, and their stored form.
const char* const kDstA = "C:\\Kiv\\A\\KivPlatform.exe";
const wchar_t* const kKeyA = L"c:\\kiv\\a\\kivplatform.exe";
// Spelt with slashes while its key has backslashes, so tests that store record B also cover the
// folding of separators.
const char* const kDstB = "C:/Kiv/B/KivPlatform.exe";
const wchar_t* const kKeyB = L"c:\\kiv\\b\\kivplatform.exe";
const char* const kSrc1 = "D:\\Setup\\KivPlatform.exe";
const wchar_t* const kSrcKey1 = L"d:\\setup\\kivplatform.exe";
const char* const kSrc2 = "E:\\App\\KivPlatform.exe";
const wchar_t* const kSrcKey2 = L"e:\\app\\kivplatform.exe";
const char* const kMissing = "C:\\Gone\\KivPlatform.exe";

// Holds keys, not recorded spellings, because EnvWith normalises a path before it looks in the
// set. kMissing is left out, which is what makes it missing.
const std::set<std::wstring> kExisting = {kKeyA, kKeyB, kSrcKey1, kSrcKey2};

// The fields are destination, version, module mask and sources. Record B has no sources, so it
// ends with a source count of zero.
const HistoryRecord kRecordA = {kDstA, "1.0", 0x3, {kSrc1}};
const HistoryRecord kRecordB = {kDstB, "2.0.1", 0xF, {}};

TEST(DecodeInstallHistoryTest, RecordsKeptDroppedAndReplaced) {
  const KivInfoMap kEarlier = {{L"c:\\old\\kivplatform.exe", Info(L"0.9", 0x1, {})}};
  KivInfoMap earlierPlusA = kEarlier;
  earlierPlusA[kKeyA] = Info(L"1.0", 0x3, {kSrcKey1});
  const KivInfoMap kOnlyA = {{kKeyA, Info(L"1.0", 0x3, {kSrcKey1})}};
  const KivInfoMap kAAndB = {{kKeyA, Info(L"1.0", 0x3, {kSrcKey1})}, {kKeyB, Info(L"2.0.1", 0xF, {})}};

  // Built by hand because the encoder writes the right magic number. Record B takes 45 bytes and
  // the two leading integers 8, so 53 of the 64 bytes are used before the resize trims the rest.
  Bytes wrongMagic(64);
  {
    ValueStream writer(wrongMagic.data(), static_cast<uint32_t>(wrongMagic.size()), STREAM_WRITE);
    writer.WriteUInt32(DATA_FILE_MAGIC + 1);
    writer.WriteUInt32(1);
    WriteHistoryRecord(writer, kRecordB);
    wrongMagic.resize(writer.BytesUsed());
  }
  const Bytes oneRecord = EncodeInstallHistory({kRecordA});
  const HistoryRecord twoSources = {kDstB, "2.0.1", 0xF, {kSrc1, kSrc2}};
  const Bytes withTwoSources = EncodeInstallHistory({kRecordA, twoSources});
  // Two bytes fewer cut the text of the last source. By then the destination, version and mask of
  // that record are complete, and it still must not be stored.
  const Bytes cutInSources = FirstBytes(withTwoSources, withTwoSources.size() - 2);

  struct Case {
    const char* name;
    Bytes bytes;
    KivInfoMap before;
    DataFileResult result;
    KivInfoMap expected;
  };
  // The count steers decoding, not the file's size: bytes after the last counted record are
  // ignored and the result is complete, while a count beyond the data ends as truncated and keeps
  // the records finished before that. Three bytes are too few to tell a data file, whereas four
  // matching ones make it a data file whose count is missing.
  const Case cases[] = {
      {"wrong magic", wrongMagic, kEarlier, DataFileResult::kNotDataFile, kEarlier},
      {"empty", {}, kEarlier, DataFileResult::kNotDataFile, kEarlier},
      {"ends inside the magic", FirstBytes(oneRecord, 3), kEarlier, DataFileResult::kNotDataFile, kEarlier},
      {"ends after the magic", FirstBytes(oneRecord, 4), kEarlier, DataFileResult::kTruncated, kEarlier},
      {"count 0", EncodeInstallHistory({}), {}, DataFileResult::kComplete, {}},
      {"count 3 with data for 2", WithCount(3, {kRecordA, kRecordB}), {}, DataFileResult::kTruncated, kAAndB},
      {"count far beyond the data", WithCount(0xFFFFFFFF, {kRecordA}), {}, DataFileResult::kTruncated, kOnlyA},
      {"cut inside the last record's sources", cutInSources, {}, DataFileResult::kTruncated, kOnlyA},
      {"bytes after the last record", Concat(oneRecord, EncodeInstallHistory({kRecordB})), {},
       DataFileResult::kComplete, kOnlyA},
      {"missing destination then a valid record",
       EncodeInstallHistory({{kMissing, "9.9", 0xF, {kSrc2, kSrc1}}, kRecordA}), {}, DataFileResult::kComplete,
       kOnlyA},
      {"no sources", EncodeInstallHistory({kRecordB}), {}, DataFileResult::kComplete,
       {{kKeyB, Info(L"2.0.1", 0xF, {})}}},
      {"repeated and missing sources",
       EncodeInstallHistory({{kDstA, "1.0", 0x3, {kSrc1, kMissing, "d:/SETUP/kivplatform.EXE", kSrc1}}}), {},
       DataFileResult::kComplete, kOnlyA},
      {"later record with the same destination replaces the whole record",
       EncodeInstallHistory({kRecordA, {"c:/KIV/a/kivplatform.exe", "3.0", 0x4, {kSrc2}}}), {},
       DataFileResult::kComplete, {{kKeyA, Info(L"3.0", 0x4, {kSrcKey2})}}},
      {"earlier map entry under a key the file names is replaced", EncodeInstallHistory({kRecordA}),
       {{kKeyA, Info(L"0.1", 0x8, {kSrcKey2})}}, DataFileResult::kComplete, kOnlyA},
      {"entry the file does not mention stays", oneRecord, kEarlier, DataFileResult::kComplete, earlierPlusA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Decoding adds to the map it is given, so each case starts from its own copy and shows what
    // becomes of earlier entries.
    KivInfoMap kivMap = c.before;
    EXPECT_EQ(Decode(c.bytes, kivMap, EnvWith(kExisting)), c.result);
    EXPECT_EQ(Describe(kivMap), Describe(c.expected));
  }
}

TEST(DecodeInstallHistoryTest, SinkReceivesEveryStoredRecordInFileOrderBeforeItsTrace) {
  // Has the same key as record A in another spelling. The sink is handed both, first with version
  // 1.0 and then with 3.0; replacing the earlier one is left to whoever stores them.
  const HistoryRecord laterA = {"c:/KIV/a/kivplatform.exe", "3.0", 0x4, {kSrc2}};
  const Bytes bytes = EncodeInstallHistory({kRecordA, {kMissing, "9.9", 0xF, {}}, kRecordB, laterA});
  struct Case {
    const char* name;
    Bytes bytes;
    DataFileResult result;
    std::vector<std::string> expected;  // key and version of each record handed over
  };
  const Case cases[] = {
      {"a replaced record comes again, a missing one never", bytes, DataFileResult::kComplete,
       {Narrow(kKeyA) + " 1.0", Narrow(kKeyB) + " 2.0.1", Narrow(kKeyA) + " 3.0"}},
      {"cut inside the last record", FirstBytes(bytes, bytes.size() - 2), DataFileResult::kTruncated,
       {Narrow(kKeyA) + " 1.0", Narrow(kKeyB) + " 2.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> received;
    // How many records were handed over when the last one was traced.
    size_t receivedWhenTraced = 0;
    HistoryDecodeEnv env = EnvWith(kExisting);
    // Notes how many records the sink holds at the moment of the trace. If the trace ran ahead of
    // the sink, the number would be one short for the last record.
    env.trace = [&](const HistoryTraceEvent& event) {
      if (event.kind == HistoryTraceEvent::Kind::kRecordStored) receivedWhenTraced = received.size();
    };
    const HistoryRecordSink store = [&](std::wstring key, KivInfo&& info) {
      received.push_back(Narrow(key) + " " + Narrow(info.desVersion));
    };
    EXPECT_EQ(DecodeInstallHistory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), store, env), c.result);
    EXPECT_EQ(received, c.expected);
    // For the whole file this is 3, and for the cut one 2, since the incomplete record is neither
    // handed over nor traced as stored.
    EXPECT_EQ(receivedWhenTraced, c.expected.size());
    // Without a trace the records are the same.
    received.clear();
    DecodeInstallHistory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), store, EnvWith(kExisting));
    EXPECT_EQ(received, c.expected);
  }
}

// In a double-byte code page a trail byte can equal an ASCII letter or '\';
// folding the bytes before conversion would turn the character into another
// one.
TEST(DecodeInstallHistoryTest, NormalisesAfterConversion) {
  // The lead bytes stand in literals of their own because a hex escape runs on through following
  // hex digits and would swallow the A. The trail bytes 0x41 and 0x5C give U+3041 and U+305C;
  // lowering A to a before the conversion would give U+3061 instead.
  const std::string dbcsFolder = std::string("C:\\") + "\x83" + "A" + "\x83" + "\\" + "\\KivPlatform.exe";
  const std::wstring key = std::wstring(L"c:\\") + wchar_t(0x3041) + wchar_t(0x305C) + L"\\kivplatform.exe";
  ASSERT_EQ(NormalizePath(FakeAnsiToWide(dbcsFolder)), key);

  KivInfoMap kivMap;
  EXPECT_EQ(Decode(EncodeInstallHistory({{dbcsFolder, "1.0", 0, {dbcsFolder}}}), kivMap, EnvWith({key})),
            DataFileResult::kComplete);
  EXPECT_EQ(Describe(kivMap), Describe({{key, Info(L"1.0", 0, {key})}}));
}

// Only the first DATA_FILE_READ_LIMIT bytes take part, whatever the caller
// passes.
TEST(DecodeInstallHistoryTest, StopsAtTheReadLimit) {
  // magic, count, record A, then a record B whose version pads it so that
  // it ends exactly at overrun bytes past the limit.
  auto fileWithBEndingAt = [](int64_t overrun) {
    const Bytes head = EncodeInstallHistory({kRecordA});
    // The four-byte fields of record B are the destination length, version length, mask and source
    // count. With the 24 characters of the destination that makes 40 bytes besides the version
    // text.
    const size_t bFixed = 4 + std::string(kDstB).size() + 4 + 4 + 4;
    // The head has the same size whether its count says 1 or 2, so its length can be taken from a
    // file with record A alone. That is 79 bytes, which leaves the limit plus overrun minus 119
    // for the version.
    const size_t versionLength = static_cast<size_t>(DATA_FILE_READ_LIMIT + overrun) - head.size() - bFixed;
    // The spare bytes keep the buffer longer than the limit, so the decoder's own limit decides
    // where reading ends and not the length passed in.
    Bytes bytes(DATA_FILE_READ_LIMIT + 64);
    ValueStream writer(bytes.data(), static_cast<uint32_t>(bytes.size()), STREAM_WRITE);
    writer.WriteUInt32(DATA_FILE_MAGIC);
    writer.WriteUInt32(2);
    WriteHistoryRecord(writer, kRecordA);
    WriteHistoryRecord(writer, {kDstB, std::string(versionLength, '7'), 0xF, {}});
    EXPECT_EQ(writer.BytesUsed(), DATA_FILE_READ_LIMIT + overrun);
    bytes.resize(bytes.size() - 1);  // still longer than the limit
    return bytes;
  };
  {
    SCOPED_TRACE("record ends at the limit");
    KivInfoMap kivMap;
    EXPECT_EQ(Decode(fileWithBEndingAt(0), kivMap, EnvWith(kExisting)), DataFileResult::kComplete);
    EXPECT_EQ(kivMap.size(), 2u);
    EXPECT_EQ(kivMap.count(kKeyB), 1u);
  }
  {
    SCOPED_TRACE("record ends one byte past the limit");
    KivInfoMap kivMap;
    // The last byte of record B is present in the buffer but lies past the limit, so the record
    // counts as cut off and only record A is stored.
    EXPECT_EQ(Decode(fileWithBEndingAt(1), kivMap, EnvWith(kExisting)), DataFileResult::kTruncated);
    EXPECT_EQ(Describe(kivMap), Describe({{kKeyA, Info(L"1.0", 0x3, {kSrcKey1})}}));
  }
}

TEST(DecodeInstallHistoryTest, TraceShowsWhatWasLeftOutAndWhereDecodingStopped) {
  const Bytes whole = EncodeInstallHistory({{kMissing, "1.0", 0, {kSrc1}}, {kDstA, "1.0", 0x3, {kMissing}}, kRecordB});
  // The third record begins where a file holding just the first two ends, since the count field
  // has the same width in both.
  const size_t thirdRecordOffset =
      EncodeInstallHistory({{kMissing, "1.0", 0, {kSrc1}}, {kDstA, "1.0", 0x3, {kMissing}}}).size();
  // Cut inside the third record's version text.
  const Bytes bytes = FirstBytes(whole, thirdRecordOffset + 4 + std::string(kDstB).size() + 4 + 1);

  std::vector<HistoryTraceEvent> events;
  KivInfoMap kivMap;
  EXPECT_EQ(Decode(bytes, kivMap, EnvWith(kExisting, &events)), DataFileResult::kTruncated);

  using Kind = HistoryTraceEvent::Kind;
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, Kind::kRecordDropped);
  EXPECT_EQ(events[0].recordIndex, 0u);
  // The first record starts after the magic number and the count, four bytes each.
  EXPECT_EQ(events[0].offset, 8u);
  EXPECT_EQ(events[1].kind, Kind::kSourceLeftOut);
  EXPECT_EQ(events[1].recordIndex, 1u);
  // A source that is left out is reported in its converted but unfolded spelling, whereas the
  // stored event below carries the key.
  EXPECT_EQ(events[1].path, FakeAnsiToWide(kMissing));
  EXPECT_EQ(events[2].kind, Kind::kRecordStored);
  EXPECT_EQ(events[2].path, kKeyA);
  EXPECT_EQ(events[3].kind, Kind::kStopped);
  EXPECT_EQ(events[3].recordIndex, 2u);
  EXPECT_STREQ(events[3].field, "version");
  // The offset names the start of the field that could not be read, here the version's length
  // prefix, and not the place where the bytes ran out, which is five bytes further on.
  EXPECT_EQ(events[3].offset, thirdRecordOffset + 4 + std::string(kDstB).size());
}

// A path of the file is looked up only when it is fully qualified and names
// one file: even on a machine where every path exists (as a file search in
// the right current directory would make it), the others are never asked
// about, and the record or source counts as missing.
TEST(DecodeInstallHistoryTest, PathsThatAreNotFullyQualifiedAreNeverLookedUp) {
  // Covers a bare name, relative paths, a path without a drive, a drive without a root, wildcards,
  // a device path and an embedded null. The explicit length of 27 is 22 characters of path, the
  // null and four more; without it the string would end at the null and become an ordinary usable
  // path.
  const std::string unusable[] = {
      "KivPlatform.exe",
      ".\\KivPlatform.exe",
      "..\\Kiv\\KivPlatform.exe",
      "\\Kiv\\KivPlatform.exe",
      "C:KivPlatform.exe",
      "C:\\Kiv\\KivPlatfor?.exe",
      "C:\\Kiv\\*.ex*",
      "\\\\.\\C:\\Kiv\\KivPlatform.exe",
      std::string("C:\\Kiv\\KivPlatform.exe\0junk", 27),
  };
  for (const std::string& path : unusable) {
    SCOPED_TRACE(Narrow(FakeAnsiToWide(path)));
    std::vector<std::wstring> asked;
    std::vector<HistoryTraceEvent> events;
    HistoryDecodeEnv everythingExists;
    // Answers yes to whatever it is asked, so a path that ends up missing must have been turned
    // away before the lookup.
    everythingExists.canonicalFile = [&asked](const std::wstring& p) {
      asked.push_back(p);
      return p;
    };
    everythingExists.toWide = FakeAnsiToWide;
    everythingExists.trace = [&events](const HistoryTraceEvent& e) { events.push_back(e); };

    KivInfoMap kivMap;
    // The same path serves as a destination and as a source. As a destination it costs the whole
    // record; as a source it is merely left out, and record A keeps its other source.
    EXPECT_EQ(Decode(EncodeInstallHistory({{path, "1.0", 0, {}}, {kDstA, "1.0", 0x3, {path, kSrc1}}}), kivMap,
                     everythingExists),
              DataFileResult::kComplete);
    EXPECT_EQ(Describe(kivMap), Describe({{kKeyA, Info(L"1.0", 0x3, {kSrcKey1})}}));
    EXPECT_EQ(asked, (std::vector<std::wstring>{FakeAnsiToWide(kDstA), FakeAnsiToWide(kSrc1)}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, HistoryTraceEvent::Kind::kRecordDropped);
    EXPECT_EQ(events[0].path, FakeAnsiToWide(path)) << "the trace shows the path as recorded";
    EXPECT_EQ(events[1].kind, HistoryTraceEvent::Kind::kSourceLeftOut);
    EXPECT_EQ(events[1].path, FakeAnsiToWide(path));
  }
}

// A reader that will not consult the sources has them read past unasked:
// the records after them still decode, and only destinations are looked up.
TEST(DecodeInstallHistoryTest, SourcesNotWantedAreReadPastAndNeverLookedUp) {
  std::vector<std::wstring> asked;
  HistoryDecodeEnv env = EnvWith(kExisting);
  // Claims that every path exists, so a source that was looked up would show both in the list of
  // questions and in the stored entry.
  env.canonicalFile = [&asked](const std::wstring& path) {
    asked.push_back(path);
    return path;
  };
  env.sourcesWanted = false;
  KivInfoMap kivMap;
  // Record B follows a record with two sources. If their text were not consumed, the decoder would
  // start reading B in the middle of a path.
  EXPECT_EQ(Decode(EncodeInstallHistory({{kDstA, "1.0", 0x3, {kSrc1, kSrc2}}, kRecordB}), kivMap, env),
            DataFileResult::kComplete);
  EXPECT_EQ(Describe(kivMap), Describe({{kKeyA, Info(L"1.0", 0x3, {})}, {kKeyB, Info(L"2.0.1", 0xF, {})}}));
  EXPECT_EQ(asked, (std::vector<std::wstring>{FakeAnsiToWide(kDstA), FakeAnsiToWide(kDstB)}));
}

// The machine is asked about each path as recorded (on a case-sensitive
// folder the lower-cased key names no file) and answers with its canonical
// form, which the record keeps as its destination and from which the key and
// the sources are formed.
TEST(DecodeInstallHistoryTest, LooksUpTheRecordedSpellingAndKeepsItsCanonicalForm) {
  const std::map<std::wstring, std::wstring> canonicalOf = {
      {L"C:\\Kiv\\Old\\..\\Pkg\\\\KivPlatform.exe.", L"C:\\Kiv\\Pkg\\KivPlatform.exe"},
      {L"C:\\Kiv\\Pkg\\KivPlatform.exe", L"C:\\Kiv\\Pkg\\KivPlatform.exe"},
      {L"\\\\?\\D:\\Setup\\.\\KivPlatform.exe", L"D:\\Setup\\KivPlatform.exe"},
  };
  HistoryDecodeEnv caseSensitive;
  caseSensitive.canonicalFile = [&canonicalOf](const std::wstring& path) {
    // The match is exact, so folding a path before asking would find nothing here.
    const auto found = canonicalOf.find(path);
    return found == canonicalOf.end() ? std::wstring() : found->second;
  };
  caseSensitive.toWide = FakeAnsiToWide;

  struct Case {
    const char* name;
    HistoryRecord record;
    std::wstring dstPath;  // empty: the record is dropped
    std::set<std::wstring> sources;
  };
  const Case cases[] = {
      {"unnormalised destination and source",
       {"C:\\Kiv\\Old\\..\\Pkg\\\\KivPlatform.exe.", "1.0", 0, {"\\\\?\\D:\\Setup\\.\\KivPlatform.exe"}},
       L"C:\\Kiv\\Pkg\\KivPlatform.exe", {L"d:\\setup\\kivplatform.exe"}},
      {"canonical already", {"C:\\Kiv\\Pkg\\KivPlatform.exe", "1.0", 0, {}}, L"C:\\Kiv\\Pkg\\KivPlatform.exe", {}},
      {"another letter case names no file here", {"C:\\KIV\\PKG\\KivPlatform.exe", "1.0", 0, {}}, L"", {}},
      {"lower-cased source names no file here",
       {"C:\\Kiv\\Pkg\\KivPlatform.exe", "1.0", 0, {"d:\\setup\\kivplatform.exe"}}, L"C:\\Kiv\\Pkg\\KivPlatform.exe",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KivInfoMap kivMap;
    EXPECT_EQ(Decode(EncodeInstallHistory({c.record}), kivMap, caseSensitive), DataFileResult::kComplete);
    if (c.dstPath.empty()) {
      EXPECT_TRUE(kivMap.empty());
      continue;
    }
    ASSERT_EQ(kivMap.size(), 1u);
    // The key is the folded form and dstPath keeps the letter case: c:\kiv\pkg\kivplatform.exe is
    // the key for C:\Kiv\Pkg\KivPlatform.exe.
    EXPECT_EQ(kivMap.begin()->first, NormalizePath(c.dstPath));
    EXPECT_EQ(kivMap.begin()->second.dstPath, c.dstPath);
    EXPECT_EQ(kivMap.begin()->second.srcPaths, c.sources);
  }
}

// Compares with bytes written out by hand. The decoding tests read what the encoder wrote, so a
// change of format made on both sides would go unnoticed there. Integers are little-endian, and a
// string is its length followed by its characters, with no terminator.
TEST(EncodeInstallHistoryTest, ByteLayout) {
  const Bytes bytes = EncodeInstallHistory({{"C:\\K.exe", "1.2", 0x5, {"D:\\S.exe"}}});
  const Bytes expected = {
      0xF0, 0x5E, 0x06, 0x00,                          // magic 0x65EF0
      0x01, 0x00, 0x00, 0x00,                          // count 1
      0x08, 0x00, 0x00, 0x00, 'C', ':', '\\', 'K', '.', 'e', 'x', 'e',  // dstPath
      0x03, 0x00, 0x00, 0x00, '1', '.', '2',           // version
      0x05, 0x00, 0x00, 0x00,                          // ownedModuleFlag
      0x01, 0x00, 0x00, 0x00,                          // srcCount
      0x08, 0x00, 0x00, 0x00, 'D', ':', '\\', 'S', '.', 'e', 'x', 'e',  // srcPath
  };
  EXPECT_EQ(bytes, expected);
}

TEST(EncodeInstallHistoryTest, RefusesAFileBeyondTheReadLimit) {
  const size_t fixed = 6 * 4;  // magic, count, two string lengths, mask, srcCount
  // With an empty version and no sources, the destination text fills what the 24 fixed bytes
  // leave, so the file lands exactly on the limit. One more character in the version takes it one
  // byte over, and encoding throws rather than produce a file the decoder would stop short in.
  const HistoryRecord fits = {std::string(DATA_FILE_READ_LIMIT - fixed, 'x'), "", 0, {}};
  EXPECT_EQ(EncodeInstallHistory({fits}).size(), DATA_FILE_READ_LIMIT);
  HistoryRecord tooBig = fits;
  tooBig.version = "1";
  EXPECT_THROW(EncodeInstallHistory({tooBig}), StreamError);
}

}  // namespace
}  // namespace kiv
