/*
 * Builds data files in memory with the library's own encoders, damages or extends some of them,
 * and checks what the report functions say about the bytes. Each report gets a view of the machine
 * that stands in for the file system, so no path on the real disk decides a result. Report text is
 * searched for fragments, while the returned result tells complete, truncated and foreign data
 * apart. The last two tests cover the helpers that tell which kind of file the bytes fit and how
 * many of them a decoder uses.
 */
#include "tools/data_file_report.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/normalize_path.h"
#include "config/use_kiv_file.h"
#include "format/value_stream.h"
#include "packages/install_history.h"
#include "tools/history_edit.h"
#include "tools/report_text.h"

namespace kiv {
namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A machine on which exactly the listed paths exist, in any letter case and
// with '/' for '\\' (listed in normalised form), each its own canonical form.
DataFileView MachineWith(std::set<std::wstring> existing) {
  DataFileView view;
  view.toWide = Widen;
  // Captures the set by value, because the view is used after this function has returned. Only the
  // lookup normalises the path; the answer is the path as it was passed in, and an empty string
  // means that it does not exist.
  view.canonicalFile = [existing](const std::wstring& path) {
    return existing.count(NormalizePath(path)) != 0 ? path : std::wstring();
  };
  return view;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> bytes, size_t extra, uint8_t fill) {
  bytes.insert(bytes.end(), extra, fill);
  return bytes;
}
// length must not exceed the size of bytes, or the end iterator lies outside the vector.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t length) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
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

const std::string kPinned = "C:\\Kiv\\KivPlatform.exe";  // 22 bytes

TEST(DataFileReportTest, UseKivReportShowsEachValueAndWhereDecodingStops) {
  const std::vector<uint8_t> valid = EncodeUseKivFile(kPinned);
  std::vector<uint8_t> magicPlusOne = EncodeDataFile([](ValueStream&) {});
  {
    // Overwrites only the four magic bytes. The writer works on a pointer into the vector, so its
    // scope closes before the insert below, which may move the buffer.
    ValueStream writer(magicPlusOne.data(), 4, STREAM_WRITE);
    writer.WriteUInt32(DATA_FILE_MAGIC + 1);
  }
  magicPlusOne.insert(magicPlusOne.end(), valid.begin() + 4, valid.end());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool pinnedExists;
    DataFileResult result;
    std::vector<std::wstring> lines;
  };
  // The valid file is 30 bytes: 4 of magic, 4 of byte count and 22 of text, so unread bytes start
  // at 0x001E. In the case over the read limit, 65506 is 65536 less those 30. A stop is reported
  // at the start of the value that could not be read: with 6 bytes left, the count at 0x0004 is
  // cut after two of its four bytes. With one byte of text missing, 21 follow a count of 22.
  const Case cases[] = {
      {"valid, path exists", valid, true, DataFileResult::kComplete,
       {L"0x0000  magic 0x65EF0", L"0x0004  stored path, 22 bytes: \"C:\\Kiv\\KivPlatform.exe\"",
        L"the stored path exists"}},
      {"valid, path missing", valid, false, DataFileResult::kComplete, {L"the stored path does not exist"}},
      {"bytes after the path", Concat(valid, 5, 0xEE), true, DataFileResult::kComplete,
       {L"5 bytes from offset 0x001E on are not read"}},
      {"values at the start of a file over the read limit", Concat(valid, DATA_FILE_READ_LIMIT, 0xEE), true,
       DataFileResult::kComplete, {L"65506 bytes from offset 0x001E on are not read"}},
      {"ends inside the byte count", Prefix(valid, 6), true, DataFileResult::kTruncated,
       {L"the data ends inside its 4-byte byte count", L"decoding stops at offset 0x0004"}},
      {"ends inside the text", Prefix(valid, valid.size() - 1), true, DataFileResult::kTruncated,
       {L"its byte count 22 exceeds the 21 bytes that follow", L"treats the use-Kiv file as absent"}},
      {"magic one more", magicPlusOne, true, DataFileResult::kNotDataFile,
       {L"magic 0x65EF1, not 0x65EF0", L"not a data file"}},
      {"shorter than the magic number", Prefix(valid, 2), true, DataFileResult::kNotDataFile,
       {L"the data ends after 2 bytes, inside the 4-byte magic number"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wostringstream out;
    const DataFileView view = MachineWith(c.pinnedExists ? std::set<std::wstring>{NormalizePath(Widen(kPinned))}
                                                         : std::set<std::wstring>{});
    EXPECT_EQ(ReportUseKivFile(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), view, out), c.result);
    // Each fragment is searched for by itself, so the order of the lines is not checked here.
    for (const std::wstring& line : c.lines) {
      EXPECT_NE(out.str().find(line), std::wstring::npos) << "missing: " << Narrow(line) << "\nin:\n"
                                                          << Narrow(out.str());
    }
  }
}

TEST(DataFileReportTest, HistoryReportFollowsEveryRecordToTheStop) {
  // Record 2 names the destination of record 0 in another spelling, so it replaces it, and record
  // 0's source goes with it. Record 1 is dropped because its executable is missing. Record 3 is
  // stored in spite of its unusable version. That leaves two packages, from records 2 and 3.
  const std::vector<HistoryRecord> complete = {
      Record("C:\\Pkg\\A\\KivPlatform.exe", "2.5", 0x5, {"D:\\Gone\\KivPlatform.exe"}),
      Record("C:\\Pkg\\Missing\\KivPlatform.exe", "9.0", 0x0),
      Record("c:/pkg/a/KIVPLATFORM.EXE", "3.0", 0x1),
      Record("C:\\Pkg\\B\\KivPlatform.exe", "bad version", 0x2, {"D:\\Src\\KivPlatform.exe"}),
  };
  const std::vector<uint8_t> whole = EncodeInstallHistory(complete);
  // The size of a history that holds only the records before it is the offset of the next record,
  // since magic and count are included. Record 0 takes 70 bytes after those 8, so record 1 starts
  // at 78 (0x004E); record 3 starts at 170 (0x00AA).
  const uint32_t record1 = static_cast<uint32_t>(EncodedHistorySize({complete[0]}));
  const uint32_t record3 = static_cast<uint32_t>(EncodedHistorySize({complete[0], complete[1], complete[2]}));
  // Steps over the destination and the version, each with its 4-byte length, and then over the two
  // 4-byte numbers that precede the sources: 170 + 4 + 24 + 4 + 11 + 4 + 4 = 221 (0x00DD). A
  // change to the record layout must be followed here.
  const uint32_t sourceOfRecord3 = record3 + 4 + static_cast<uint32_t>(complete[3].dstPath.size()) + 4 +
                                   static_cast<uint32_t>(complete[3].version.size()) + 4 + 4;
  const DataFileView view = MachineWith({L"c:\\pkg\\a\\kivplatform.exe", L"c:\\pkg\\b\\kivplatform.exe"});

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DataFileResult result;
    std::vector<std::wstring> lines;
  };
  // The first cut leaves the 4-byte length of the source and one character of its text, yet the
  // stop is reported at the length, where the value begins. The incomplete record 3 is lost as a
  // whole, and only the package from record 2 remains.
  const Case cases[] = {
      {"complete", whole, DataFileResult::kComplete,
       {L"0x0004  count 4", L"record 0 at 0x0008", L"destination \"c:\\pkg\\a\\kivplatform.exe\" (exists)",
        L"components 0x5 (hux,olmy)", L"source \"d:\\gone\\kivplatform.exe\" (missing: left out of the record)",
        L"record 1 at " + Hex32(record1, 4), L"-> dropped: its executable does not exist",
        L"-> stored, replacing record 0 (same destination)",
        L"version \"bad version\" (not a valid version: the record never qualifies)",
        L"the library reads 2 packages:", L"\"c:\\pkg\\a\\kivplatform.exe\" version \"3.0\" components hux, 0 sources"}},
      {"cut inside a source of the last record", Prefix(whole, sourceOfRecord3 + 5), DataFileResult::kTruncated,
       {L"decoding stops at offset " + Hex32(sourceOfRecord3, 4) + L", inside srcPath of record 3",
        L"this one is dropped", L"the library reads 1 package:"}},
      {"cut inside the count", Prefix(whole, 6), DataFileResult::kTruncated,
       {L"decoding stops at offset 0x0004, inside count: the data ends there", L"the library reads 0 packages"}},
      {"trailing bytes", Concat(whole, 3, 0), DataFileResult::kComplete,
       {L"3 bytes from offset " + Hex32(static_cast<uint32_t>(whole.size()), 4) + L" on are not read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wostringstream out;
    EXPECT_EQ(ReportInstallHistory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), view, out), c.result);
    for (const std::wstring& line : c.lines) {
      EXPECT_NE(out.str().find(line), std::wstring::npos) << "missing: " << Narrow(line) << "\nin:\n"
                                                          << Narrow(out.str());
    }
  }
}

// On a machine where every path exists, paths that are not fully qualified
// are still reported as never looked up, in the record they belong to.
TEST(DataFileReportTest, PathsThatAreNotFullyQualifiedAreShownAsNeverLookedUp) {
  DataFileView everythingExists;
  everythingExists.toWide = Widen;
  // Says that every path exists, so a path reported as unusable can only have been refused for its
  // form, not because the lookup failed.
  everythingExists.canonicalFile = [](const std::wstring& path) { return path; };

  std::wostringstream useKiv;
  const std::vector<uint8_t> relativePin = EncodeUseKivFile("KivPlatform.exe");
  ReportUseKivFile(relativePin.data(), static_cast<uint32_t>(relativePin.size()), everythingExists, useKiv);
  EXPECT_NE(useKiv.str().find(L"the stored path is not a fully qualified path of one file: the library counts it "
                              L"as missing, never looks it up in the current directory"),
            std::wstring::npos)
      << Narrow(useKiv.str());

  // The two records show the difference in effect: an unqualified destination drops the whole
  // record, even with a good source, while unqualified or wildcard sources are only left out and
  // their record is still stored, here with no source at all.
  const std::vector<uint8_t> history = EncodeInstallHistory(
      {Record("Pkg\\KivPlatform.exe", "1.0", 0x1, {"C:\\Src\\KivPlatform.exe"}),
       Record("C:\\Pkg\\KivPlatform.exe", "2.0", 0x2, {"KivPlatform.exe", "C:\\Src\\*.exe"})});
  const uint32_t record1 = static_cast<uint32_t>(EncodedHistorySize({Record("Pkg\\KivPlatform.exe", "1.0", 0x1,
                                                                            {"C:\\Src\\KivPlatform.exe"})}));
  std::wostringstream out;
  EXPECT_EQ(ReportInstallHistory(history.data(), static_cast<uint32_t>(history.size()), everythingExists, out),
            DataFileResult::kComplete);
  // The line breaks inside the fragments tie neighbouring lines together, so a remark printed
  // under the wrong record does not match.
  const std::wstring expected[] = {
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line of the report, wrapped
      L"record 0 at 0x0008\n  destination \"Pkg\\KivPlatform.exe\" (not a fully qualified path of one file)\n"
      L"  -> dropped: the library never looks it up\n",
      L"record 1 at " + Hex32(record1, 4) + L"\n",
      L"  source \"KivPlatform.exe\" (not a fully qualified path of one file: left out of the record)\n",
      L"  source \"C:\\Src\\*.exe\" (not a fully qualified path of one file: left out of the record)\n  -> stored\n",
      L"the library reads 1 package:",
  };
  for (const std::wstring& line : expected) {
    EXPECT_NE(out.str().find(line), std::wstring::npos) << "missing: " << Narrow(line) << "\nin:\n" << Narrow(out.str());
  }
}

TEST(DataFileReportTest, RecognisesWhichDataFileTheBytesFitExactly) {
  const std::vector<uint8_t> useKiv = EncodeUseKivFile(kPinned);
  const std::vector<uint8_t> history =
      EncodeInstallHistory({Record("C:\\Pkg\\KivPlatform.exe", "1.0", 0x1, {"D:\\KivPlatform.exe"})});
  std::vector<uint8_t> notData = useKiv;
  notData[1] ^= 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DataFileResult useKiv;
    bool useKivExact;
    DataFileResult history;
    bool historyExact;
  };
  // Both kinds share the magic number and a 4-byte number after it, so one can decode as the
  // other. The history's count of 1 reads as a path of one byte, which is complete but not exact,
  // as bytes follow. The other way round, the byte count 22 reads as 22 records, and the path's
  // first four characters as a length far beyond the data.
  const Case cases[] = {
      {"use-Kiv file", useKiv, DataFileResult::kComplete, true, DataFileResult::kTruncated, false},
      {"history", history, DataFileResult::kComplete, false, DataFileResult::kComplete, true},
      // Count 0 and an empty stored path are the same eight bytes.
      {"empty history", EncodeInstallHistory({}), DataFileResult::kComplete, true, DataFileResult::kComplete, true},
      {"use-Kiv file with bytes after the path", Concat(useKiv, 4, 0), DataFileResult::kComplete, false,
       DataFileResult::kTruncated, false},
      {"truncated history", Prefix(history, history.size() - 1), DataFileResult::kComplete, false,
       DataFileResult::kTruncated, false},
      {"no magic number", notData, DataFileResult::kNotDataFile, false, DataFileResult::kNotDataFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataFileFit fit = FitDataFile(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), Widen);
    EXPECT_EQ(fit.useKiv, c.useKiv);
    EXPECT_EQ(fit.useKivExact, c.useKivExact);
    EXPECT_EQ(fit.history, c.history);
    EXPECT_EQ(fit.historyExact, c.historyExact);
  }
}

TEST(DataFileReportTest, DecodedLengthIsWhereTheDecoderStopsReading) {
  const std::vector<uint8_t> padded = Concat(EncodeUseKivFile(kPinned), 100, 0);
  // Tells whether the first length bytes decode by themselves; length must stay within the 130
  // bytes of padded.
  auto useKivPrefix = [&padded](uint32_t length) {
    std::string ignored;
    return DecodeUseKivFile(padded.data(), length, ignored);
  };
  // Of 130 bytes the decoder needs 8 + 22 = 30, and the zeros after them do not count.
  EXPECT_EQ(DecodedLength(static_cast<uint32_t>(padded.size()), useKivPrefix), 8 + kPinned.size());
  // With 29 bytes the text is one byte short and nothing decodes, which gives 0 and not the length
  // of the part that could be read.
  EXPECT_EQ(DecodedLength(8 + static_cast<uint32_t>(kPinned.size()) - 1, useKivPrefix), 0u);
  EXPECT_EQ(DecodedLength(0, useKivPrefix), 0u);
}

}  // namespace
}  // namespace kiv
