#include "packages/install_history_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "base/normalize_path.h"
#include "harness/scratch_dir.h"
#include "packages/install_history.h"
#include "support/held_file.h"

namespace kiv {
namespace {

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An upper-case spelling with slashes, as an installer might have written
// it; the reader stores the folded form.
std::string AsWritten(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  for (wchar_t& ch : text) {
    if (ch == L'\\') ch = L'/';
    if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
  }
  return WideToAnsi(text);
}

std::wstring Key(const std::filesystem::path& path) { return NormalizePath(path.wstring()); }

// The spelling of an existing path that the system gives back, short (8.3)
// or long; empty when the call fails.
template <typename PathCall>
std::wstring Respelt(const std::wstring& path, PathCall call) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = call(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  return length == 0 || length >= buffer.size() ? std::wstring() : std::wstring(buffer.data(), length);
}
std::wstring ShortPath(const std::wstring& path) { return Respelt(path, ::GetShortPathNameW); }
std::wstring LongPath(const std::wstring& path) { return Respelt(path, ::GetLongPathNameW); }

TEST(ReadKivInfoFileTest, ReadsRecordsAgainstTheRealFileSystem) {
  test::ScratchDir scratch("kiv-history");
  // "café" is in the usual single-byte ANSI code pages; the reader must get
  // it back through the code page.
  const std::filesystem::path kept = scratch.WriteFile(L"caf\u00E9\\KivPlatform.exe", "exe");
  const std::filesystem::path source = scratch.WriteFile(L"setup\\KivPlatform.exe", "exe");
  const std::filesystem::path directoryDst = scratch.path() / L"dir" / L"KivPlatform.exe";
  std::filesystem::create_directories(directoryDst);
  const std::filesystem::path missing = scratch.path() / L"gone" / L"KivPlatform.exe";
  ASSERT_EQ(AnsiToWide(WideToAnsi(kept.wstring())), kept.wstring()) << "café must be in the ANSI code page";

  const std::vector<HistoryRecord> records = {
      {AsWritten(missing), "1.0", 0x1, {AsWritten(source)}},
      {AsWritten(directoryDst), "1.1", 0x1, {AsWritten(source)}},
      {AsWritten(kept), "2.0", 0x5, {AsWritten(source), AsWritten(missing), AsWritten(directoryDst)}},
  };
  const std::wstring historyPath =
      scratch.WriteFile(L"KivInstallHistory.dat", AsText(EncodeInstallHistory(records))).wstring();

  KivInfoMap kivMap = {{L"c:\\elsewhere\\kivplatform.exe", KivInfo{}}};
  ReadKivInfoFile(kivMap, historyPath);

  ASSERT_EQ(kivMap.size(), 2u);
  EXPECT_EQ(kivMap.count(L"c:\\elsewhere\\kivplatform.exe"), 1u) << "an entry the file does not name stays";
  ASSERT_EQ(kivMap.count(Key(kept)), 1u) << "the only record whose destination is a file";
  const KivInfo& info = kivMap.at(Key(kept));
  EXPECT_EQ(info.desVersion, L"2.0");
  EXPECT_EQ(info.ownedModuleFlag, 0x5u);
  EXPECT_EQ(info.srcPaths, (std::set<std::wstring>{Key(source)})) << "missing and directory sources are left out";
}

// A path recorded in 8.3 short names is expanded before anything is
// compared or kept: its key, the destination the platform is started by and
// its sources are the long forms, the ones every other spelling of those
// files gives. Both readers, the full one and the one of the lazy
// selection, see to it.
TEST(ReadKivInfoFileTest, ShortNamesAreExpandedBeforeTheyAreKeyedOrKept) {
  test::ScratchDir scratch("kiv-history");
  const std::wstring exe =
      LongPath(scratch.WriteFile(L"Installed Package\\KivPlatform.exe", "exe").wstring());
  const std::wstring source = LongPath(scratch.WriteFile(L"Setup Media Folder\\KivPlatform.exe", "exe").wstring());
  const std::wstring shortExe = ShortPath(exe);
  const std::wstring shortSource = ShortPath(source);
  ASSERT_NE(shortExe.find(L'~'), std::wstring::npos) << "the system made no short name: " << shortExe;
  ASSERT_NE(shortSource.find(L'~'), std::wstring::npos) << "the system made no short name: " << shortSource;
  const std::wstring historyPath =
      scratch
          .WriteFile(L"KivInstallHistory.dat",
                     AsText(EncodeInstallHistory({{WideToAnsi(shortExe), "2.0", 0x3, {WideToAnsi(shortSource)}}})))
          .wstring();

  KivInfoMap kivMap;
  ReadKivInfoFile(kivMap, historyPath);
  ASSERT_EQ(kivMap.size(), 1u);
  EXPECT_EQ(kivMap.begin()->first, Key(exe));
  EXPECT_EQ(kivMap.begin()->second.dstPath, exe);
  EXPECT_EQ(kivMap.begin()->second.srcPaths, (std::set<std::wstring>{Key(source)}));

  const std::vector<PendingKivInfo> pending = ReadPendingKivInfo(historyPath);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].key, Key(exe));
  EXPECT_EQ(pending[0].info.dstPath, exe);
  EXPECT_EQ(pending[0].info.desVersion, L"2.0");
}

// The history file's own path is opened as UTF-16, so a folder whose name
// the ANSI code page cannot spell still works.
TEST(ReadKivInfoFileTest, HistoryFileInAFolderOutsideTheAnsiCodePage) {
  test::ScratchDir scratch("kiv-history");
  const std::wstring folder = L"\u65E5\u672C-\u03A9\u0416";
  ASSERT_NE(AnsiToWide(WideToAnsi(folder)), folder) << "the folder name must not be in the ANSI code page";
  const std::filesystem::path exe = scratch.WriteFile(L"pkg\\KivPlatform.exe", "exe");
  const std::wstring historyPath =
      scratch
          .WriteFile(std::filesystem::path(folder) / L"KivInstallHistory.dat",
                     AsText(EncodeInstallHistory({{AsWritten(exe), "3.1", 0x2, {}}})))
          .wstring();

  KivInfoMap kivMap;
  ReadKivInfoFile(kivMap, historyPath);
  ASSERT_EQ(kivMap.size(), 1u);
  EXPECT_EQ(kivMap.begin()->first, Key(exe));
  EXPECT_EQ(kivMap.begin()->second.desVersion, L"3.1");
}

TEST(ReadKivInfoFileTest, NoUsableFileLeavesTheMapUnchanged) {
  test::ScratchDir scratch("kiv-history");
  const std::filesystem::path exe = scratch.WriteFile(L"pkg\\KivPlatform.exe", "exe");
  const std::string valid = AsText(EncodeInstallHistory({{AsWritten(exe), "1.0", 0, {}}}));
  std::string otherMagic = valid;
  otherMagic[0] = static_cast<char>(otherMagic[0] + 1);
  std::filesystem::create_directories(scratch.path() / L"folder.dat");

  struct Case {
    const char* name;
    std::wstring path;
  };
  const Case cases[] = {
      {"missing", (scratch.path() / L"none.dat").wstring()},
      {"a directory", (scratch.path() / L"folder.dat").wstring()},
      {"a directory with closing separator", (scratch.path() / L"folder.dat").wstring() + L"\\"},
      {"empty", scratch.WriteFile(L"empty.dat", "").wstring()},
      {"another magic number", scratch.WriteFile(L"magic.dat", otherMagic).wstring()},
      {"ends inside the magic number", scratch.WriteFile(L"short.dat", valid.substr(0, 3)).wstring()},
      {"empty path", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KivInfoMap kivMap = {{L"c:\\elsewhere\\kivplatform.exe", KivInfo{}}};
    ReadKivInfoFile(kivMap, c.path);
    EXPECT_EQ(kivMap.size(), 1u);
    EXPECT_EQ(kivMap.count(L"c:\\elsewhere\\kivplatform.exe"), 1u);
  }
}

// Both readers tell how reading ended, the same way: the selection reads
// the records, its trace and kivctl explain report what that read met.
TEST(ReadKivInfoFileTest, BothReadersTellHowReadingEnded) {
  test::ScratchDir scratch("kiv-history");
  const std::filesystem::path exe = scratch.WriteFile(L"pkg\\KivPlatform.exe", "exe");
  const std::string valid = AsText(EncodeInstallHistory({{AsWritten(exe), "1.0", 0, {}}}));
  const std::wstring held = scratch.WriteFile(L"held.dat", valid).wstring();
  std::filesystem::create_directories(scratch.path() / L"folder.dat");

  struct Case {
    const char* name;
    std::wstring path;
    FileReadState state;
    uint32_t error;
    size_t records;
  };
  const Case cases[] = {
      {"read", scratch.WriteFile(L"valid.dat", valid).wstring(), FileReadState::kRead, 0, 1},
      {"not a data file, yet read", scratch.WriteFile(L"empty.dat", "").wstring(), FileReadState::kRead, 0, 0},
      {"missing", (scratch.path() / L"none.dat").wstring(), FileReadState::kMissing, 0, 0},
      {"a directory", (scratch.path() / L"folder.dat").wstring(), FileReadState::kMissing, 0, 0},
      {"held past the wait", held, FileReadState::kInUse, ERROR_SHARING_VIOLATION, 0},
  };
  const test::HeldFile installer(held);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stale values from an earlier read are replaced.
    const FileReadOutcome stale{FileReadState::kCannotOpen, 5};
    FileReadOutcome fromMap = stale;
    KivInfoMap kivMap;
    ReadKivInfoFile(kivMap, c.path, &fromMap);
    EXPECT_EQ(fromMap.state, c.state);
    EXPECT_EQ(fromMap.error, c.error);
    EXPECT_EQ(kivMap.size(), c.records);
    for (const bool withSources : {false, true}) {
      SCOPED_TRACE(withSources ? "records with sources" : "records without sources");
      FileReadOutcome fromRecords = stale;
      EXPECT_EQ(ReadPendingKivInfo(c.path, withSources, &fromRecords).size(), c.records);
      EXPECT_EQ(fromRecords.state, c.state);
      EXPECT_EQ(fromRecords.error, c.error);
    }
  }
}

}  // namespace
}  // namespace kiv
