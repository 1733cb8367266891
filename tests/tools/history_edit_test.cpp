#include "tools/history_edit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "format/value_stream.h"
#include "packages/install_history.h"

namespace kiv {
namespace {

// The fixtures are ASCII, which every ANSI code page spells alike.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c);
  return out;
}

HistoryRecord Record(const std::string& dst, const std::string& version, uint32_t mask,
                     std::vector<std::string> sources = {}) {
  HistoryRecord record;
  record.dstPath = dst;
  record.version = version;
  record.ownedModuleFlag = mask;
  record.srcPaths = std::move(sources);
  return record;
}

std::wstring AsRecorded(const std::wstring& path) { return path; }

HistoryForEditing Decode(const std::vector<uint8_t>& bytes) {
  return DecodeHistoryForEditing(bytes.data(), static_cast<uint32_t>(bytes.size()), Widen, AsRecorded);
}

// The fields the file carries, comparable.
using RecordFields = std::tuple<std::wstring, std::set<std::wstring>, std::wstring, uint32_t>;
std::vector<RecordFields> Fields(const KivInfoMap& map) {
  std::vector<RecordFields> fields;
  for (const auto& entry : map) {
    fields.emplace_back(entry.first, entry.second.srcPaths, entry.second.desVersion, entry.second.ownedModuleFlag);
  }
  return fields;
}

// What the library's reader makes of bytes on a machine where every file
// exists.
KivInfoMap ReadAsLibrary(const std::vector<uint8_t>& bytes) {
  KivInfoMap map;
  HistoryDecodeEnv env;
  env.canonicalFile = AsRecorded;
  env.toWide = Widen;
  EXPECT_EQ(DecodeInstallHistory(bytes.data(), static_cast<uint32_t>(bytes.size()), map, env),
            DataFileResult::kComplete);
  return map;
}

TEST(HistoryEditTest, KeepsRecordsWhoseFilesAreMissingToday) {
  // Nothing of these exists on the machine running the test; the library's
  // reader would drop both records and both sources.
  const std::vector<uint8_t> bytes = EncodeInstallHistory(
      {Record("Q:\\Gone\\KivPlatform.exe", "2.0", 0x1, {"Q:\\Src\\KivPlatform.exe"}),
       Record("Q:\\Also\\Gone\\KivPlatform.exe", "3.1", 0x0)});
  const HistoryForEditing history = Decode(bytes);
  ASSERT_EQ(history.result, DataFileResult::kComplete);
  ASSERT_EQ(history.records.size(), 2u);
  const KivInfo& first = history.records.at(L"q:\\gone\\kivplatform.exe");
  EXPECT_EQ(first.desVersion, L"2.0");
  EXPECT_EQ(first.ownedModuleFlag, 0x1u);
  EXPECT_EQ(first.srcPaths.count(L"q:\\src\\kivplatform.exe"), 1u);
  EXPECT_EQ(history.records.count(L"q:\\also\\gone\\kivplatform.exe"), 1u);
}

// Paths go through the caller's storable form, so records match on it and
// the destination is written back in it; a path the library never looks up
// is left out and reported, not kept for a rewrite.
TEST(HistoryEditTest, KeepsPathsInStorableFormAndLeavesOutWhatTheLibraryNeverUses) {
  auto storable = [](const std::wstring& path) {
    return path == L"C:\\Pkg\\Old\\..\\A\\KivPlatform.exe" ? std::wstring(L"C:\\Pkg\\A\\KivPlatform.exe") : path;
  };
  const std::vector<uint8_t> bytes = EncodeInstallHistory(
      {Record("C:\\Pkg\\Old\\..\\A\\KivPlatform.exe", "2.0", 0x1, {"Setup\\KivPlatform.exe", "D:\\S.exe"}),
       Record("KivPlatform.exe", "3.0", 0x2)});
  const HistoryForEditing history =
      DecodeHistoryForEditing(bytes.data(), static_cast<uint32_t>(bytes.size()), Widen, storable);
  ASSERT_EQ(history.result, DataFileResult::kComplete);
  ASSERT_EQ(history.records.size(), 1u);
  const KivInfo& kept = history.records.at(L"c:\\pkg\\a\\kivplatform.exe");
  EXPECT_EQ(kept.dstPath, L"C:\\Pkg\\A\\KivPlatform.exe");
  EXPECT_EQ(kept.srcPaths, std::set<std::wstring>{L"d:\\s.exe"});
  ASSERT_EQ(history.leftOut.size(), 2u);
  EXPECT_EQ(history.leftOut[0].path, L"Setup\\KivPlatform.exe");
  EXPECT_EQ(history.leftOut[1].path, L"KivPlatform.exe");
  EXPECT_EQ(history.leftOut[1].recordIndex, 1u);

  const std::vector<HistoryRecord> written = HistoryRecordsOf(history.records, Narrow);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].dstPath, "C:\\Pkg\\A\\KivPlatform.exe");
  EXPECT_EQ(written[0].srcPaths, std::vector<std::string>{"d:\\s.exe"});
}

TEST(HistoryEditTest, EditsMatchRecordsAsTheLibraryKeysThem) {
  KivInfoMap records = Decode(EncodeInstallHistory({Record("C:\\Pkg\\A\\KivPlatform.exe", "1.0", 0x1),
                                                    Record("C:\\Pkg\\B\\KivPlatform.exe", "2.0", 0x2)}))
                           .records;
  struct Step {
    const char* name;
    bool add;  // else remove
    std::wstring destination;
    bool expected;  // replaced, or removed
    size_t sizeAfter;
  };
  const Step steps[] = {
      {"new destination is added", true, L"C:\\Pkg\\C\\KivPlatform.exe", false, 3},
      {"other letter case and slashes replace", true, L"c:/PKG/a/kivplatform.EXE", true, 3},
      {"remove by another spelling", false, L"C:/pkg/B/KIVPLATFORM.exe", true, 2},
      {"remove what is not there", false, L"C:\\Pkg\\B\\KivPlatform.exe", false, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.add) {
      EXPECT_EQ(PutHistoryRecord(records, step.destination, L"4.0", 0xF, {L"D:/Src/KivPlatform.exe"}),
                step.expected);
    } else {
      EXPECT_EQ(RemoveHistoryRecord(records, step.destination), step.expected);
    }
    EXPECT_EQ(records.size(), step.sizeAfter);
  }
  // The replaced record is replaced whole.
  const KivInfo& replaced = records.at(L"c:\\pkg\\a\\kivplatform.exe");
  EXPECT_EQ(replaced.desVersion, L"4.0");
  EXPECT_EQ(replaced.ownedModuleFlag, 0xFu);
  EXPECT_EQ(replaced.srcPaths, std::set<std::wstring>{L"d:\\src\\kivplatform.exe"});
}

TEST(HistoryEditTest, RewrittenFileReadsAsTheSameMapForTheLibrary) {
  const std::vector<uint8_t> original = EncodeInstallHistory({
      Record("C:\\Pkg\\B\\KivPlatform.exe", "2.5.0.0", 0x5, {"D:\\App\\KivPlatform.exe", "d:/app/kivplatform.exe"}),
      Record("C:\\Pkg\\A\\KivPlatform.exe", "1.0", 0x0),
      // A later record with the same destination replaces the earlier one.
      Record("c:/pkg/b/KivPlatform.exe", "3.0", 0x7, {"E:\\KivPlatform.exe"}),
  });
  const HistoryForEditing history = Decode(original);
  ASSERT_EQ(history.result, DataFileResult::kComplete);
  const std::vector<uint8_t> rewritten = EncodeInstallHistory(HistoryRecordsOf(history.records, Narrow));
  EXPECT_EQ(Fields(ReadAsLibrary(rewritten)), Fields(ReadAsLibrary(original)));
  EXPECT_EQ(Fields(Decode(rewritten).records), Fields(history.records));
  EXPECT_EQ(Fields(history.records).size(), 2u);
}

TEST(HistoryEditTest, ComputedSizeIsTheEncodedSizeUpToTheReadLimit) {
  const std::string longPath = "C:\\" + std::string(200, 'p') + "\\KivPlatform.exe";
  std::vector<HistoryRecord> records;
  EXPECT_EQ(EncodedHistorySize(records), EncodeInstallHistory(records).size());
  records.push_back(Record("C:\\A\\KivPlatform.exe", "1.2.3.4", 0x3, {"D:\\A.exe", "D:\\B.exe"}));
  records.push_back(Record("", "", 0));
  EXPECT_EQ(EncodedHistorySize(records), EncodeInstallHistory(records).size());

  // Grow the history to exactly the limit, which still encodes, then one
  // byte more, which the encoder refuses.
  // A record without sources takes 16 bytes besides its texts.
  while (EncodedHistorySize(records) + (longPath.size() + 16) + 16 <= DATA_FILE_READ_LIMIT) {
    records.push_back(Record(longPath, "", 0));
  }
  const uint64_t room = DATA_FILE_READ_LIMIT - EncodedHistorySize(records);
  ASSERT_GE(room, 16u);
  records.push_back(Record(std::string(static_cast<size_t>(room - 16), 'x'), "", 0));
  ASSERT_EQ(EncodedHistorySize(records), DATA_FILE_READ_LIMIT);
  EXPECT_EQ(EncodeInstallHistory(records).size(), DATA_FILE_READ_LIMIT);
  records.back().version = "1";
  EXPECT_EQ(EncodedHistorySize(records), DATA_FILE_READ_LIMIT + 1u);
  EXPECT_THROW(EncodeInstallHistory(records), StreamError);
}

TEST(HistoryEditTest, ReportsWhereADamagedFileStops) {
  const HistoryRecord first = Record("C:\\A\\KivPlatform.exe", "1.0", 0x1, {"D:\\S.exe"});
  const HistoryRecord second = Record("C:\\B\\KivPlatform.exe", "2.0", 0x2);
  const std::vector<uint8_t> whole = EncodeInstallHistory({first, second});
  const uint32_t secondRecord = static_cast<uint32_t>(EncodedHistorySize({first}));
  // Cut 2 bytes into the byte count of the second record's version, which
  // follows its destination string.
  const uint32_t versionOffset = secondRecord + 4 + static_cast<uint32_t>(second.dstPath.size());
  // NOLINTNEXTLINE(bugprone-narrowing-conversions): an offset inside a history of a few hundred bytes
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + versionOffset + 2);
  const HistoryForEditing history = Decode(cut);
  EXPECT_EQ(history.result, DataFileResult::kTruncated);
  EXPECT_EQ(history.stopRecord, 1u);
  EXPECT_EQ(history.stopField, "version");
  EXPECT_EQ(history.stopOffset, versionOffset);
  EXPECT_EQ(history.records.size(), 1u);

  std::vector<uint8_t> notHistory = whole;
  notHistory[0] ^= 1;
  EXPECT_EQ(Decode(notHistory).result, DataFileResult::kNotDataFile);
}

}  // namespace
}  // namespace kiv
