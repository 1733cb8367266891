/*
 * Runs the history add, remove and list commands, nearly all on files in scratch folders, and
 * checks what is left on disk. HistoryFolder holds one such file with its package executables and
 * reads it back in two ways: ReadAsLibrary drops records whose executable is missing, ReadAll
 * keeps them, so a test picks the view whose rule it checks. The tests cover successful edits,
 * refused ones that must leave the bytes untouched, a failing replacement of the file and the wait
 * for the installation mutex.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/normalize_path.h"
#include "config/fixed_names.h"
#include "config/installation_lock.h"
#include "harness/scratch_dir.h"
#include "kivctl_runner.h"
#include "packages/install_history.h"
#include "packages/install_history_file.h"
#include "tools/exit_codes.h"
#include "tools/history_edit.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Characters of three scripts, Hebrew, Thai and Chinese, so that whichever single-script ANSI code
// page the machine uses, at least one of them has no place in it.
const wchar_t kNonAnsiText[] = L"\u05D0\u0E01\u8A2D";

// Paths as the file holds them.
std::wstring AsRecorded(const std::wstring& path) { return path; }

// A history file in a scratch folder, and package executables beside it.
class HistoryFolder {
 public:
  HistoryFolder() : scratch_("kivctl-history") {}

  std::wstring File() const { return scratch_.dir() + kInstallHistoryFileName; }
  // Names the path only; the file exists once Install has been called with the same name. Tests
  // use the difference to get records whose executable is missing.
  std::wstring Exe(const std::wstring& name) const { return scratch_.dir() + name + L"\\" + GetPlatformExeName(); }
  std::wstring Install(const std::wstring& name) const {
    scratch_.WriteFile(fs::path(name) / GetPlatformExeName(), "package");
    return Exe(name);
  }
  void Write(const std::vector<uint8_t>& bytes) const {
    scratch_.WriteFile(kInstallHistoryFileName, test::AsString(bytes));
  }
  std::vector<uint8_t> Bytes() const { return test::FileBytes(File()); }
  // The library's own reading of the file.
  KivInfoMap ReadAsLibrary() const {
    KivInfoMap map;
    ReadKivInfoFile(map, File());
    return map;
  }
  // Every record, whether or not its files exist.
  KivInfoMap ReadAll() const {
    // AsRecorded changes nothing, so the dstPath of a record shows the spelling the file holds,
    // which the test on canonical paths relies on.
    const std::vector<uint8_t> bytes = Bytes();
    return DecodeHistoryForEditing(bytes.data(), static_cast<uint32_t>(bytes.size()), LibraryDataFileView().toWide,
                                   AsRecorded)
        .records;
  }
  // Counts the regular files of the whole tree, executables in package folders included; each
  // is_regular_file() adds 0 or 1. Tests compare the result with the files they made themselves,
  // so one more is a temporary file left behind.
  size_t FileCount() const {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path())) count += entry.is_regular_file();
    return count;
  }
  const fs::path& path() const { return scratch_.path(); }

 private:
  test::ScratchDir scratch_;
};

HistoryRecord Record(const std::wstring& dst, const std::string& version, uint32_t mask,
                     std::vector<std::wstring> sources = {}) {
  HistoryRecord record;
  // Cuts each wide character down to one char, which is right only for ASCII paths. Text outside
  // the ANSI code page has to go through the command line, as the refused cases do.
  record.dstPath = std::string(dst.begin(), dst.end());
  record.version = version;
  record.ownedModuleFlag = mask;
  for (const std::wstring& source : sources) record.srcPaths.emplace_back(source.begin(), source.end());
  return record;
}

// Always passes --file, so the edit goes to the scratch history and not to the machine's, which
// the command means without it.
std::vector<std::wstring> Add(const HistoryFolder& folder, const std::wstring& dest, const std::wstring& version,
                              std::vector<std::wstring> more = {}) {
  std::vector<std::wstring> args = {L"history", L"add", L"--dest", dest, L"--version", version, L"--file", folder.File()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(HistoryCommandTest, AddReplaceListAndRemoveAsTheLibraryReadsThem) {
  HistoryFolder folder;
  const std::wstring a = folder.Install(L"A");
  const std::wstring b = folder.Install(L"B");
  const std::wstring source = folder.Install(L"Src");

  const test::ToolRun addA =
      test::RunTool(Add(folder, a, L"2.5", {L"--components", L"hux,olmy", L"--source", source}));
  ASSERT_EQ(addA.exitCode, EXIT_OK) << test::Utf8(addA.err);
  EXPECT_NE(addA.out.find(L"added to"), std::wstring::npos);
  ASSERT_EQ(test::RunTool(Add(folder, b, L"3", {L"--components", L"0x2"})).exitCode, EXIT_OK);

  KivInfoMap library = folder.ReadAsLibrary();
  ASSERT_EQ(library.size(), 2u);
  EXPECT_EQ(library.at(NormalizePath(a)).desVersion, L"2.5");
  EXPECT_EQ(library.at(NormalizePath(a)).ownedModuleFlag, COMPONENT_HUX | COMPONENT_OLMY);
  EXPECT_EQ(library.at(NormalizePath(a)).srcPaths, std::set<std::wstring>{NormalizePath(source)});
  EXPECT_EQ(library.at(NormalizePath(b)).ownedModuleFlag, COMPONENT_BRY);

  // Another spelling of A's path replaces the whole record.
  std::wstring otherSpelling = a;
  // A\KivPlatform.exe becomes A/KIVPLATFORM.EXE, which normalises to the key already in the file,
  // so the number of records has to stay at 2.
  for (wchar_t& c : otherSpelling) c = c == L'\\' ? L'/' : static_cast<wchar_t>(towupper(c));
  const test::ToolRun replace = test::RunTool(Add(folder, otherSpelling, L"2.6"));
  ASSERT_EQ(replace.exitCode, EXIT_OK) << test::Utf8(replace.err);
  EXPECT_NE(replace.out.find(L"replaced in"), std::wstring::npos);
  library = folder.ReadAsLibrary();
  ASSERT_EQ(library.size(), 2u);
  EXPECT_EQ(library.at(NormalizePath(a)).desVersion, L"2.6");
  // The replacing command gave neither --components nor --source. Old values must not be merged
  // in, so the mask 0x5 becomes 0 and the source is gone.
  EXPECT_EQ(library.at(NormalizePath(a)).ownedModuleFlag, 0u);
  EXPECT_TRUE(library.at(NormalizePath(a)).srcPaths.empty());

  const test::ToolRun list = test::RunTool({L"history", L"list", L"--file", folder.File()});
  EXPECT_EQ(list.exitCode, EXIT_OK);
  EXPECT_NE(list.out.find(L": 2 records"), std::wstring::npos) << test::Utf8(list.out);
  EXPECT_NE(list.out.find(L"\"" + NormalizePath(b) + L"\"\n  version \"3\", components 0x2 (bry)\n"),
            std::wstring::npos)
      << test::Utf8(list.out);

  const test::ToolRun remove = test::RunTool({L"history", L"remove", L"--dest", b, L"--file", folder.File()});
  EXPECT_EQ(remove.exitCode, EXIT_OK) << test::Utf8(remove.err);
  library = folder.ReadAsLibrary();
  EXPECT_EQ(library.size(), 1u);
  EXPECT_EQ(library.count(NormalizePath(b)), 0u);
  // The four are the three installed executables and the history: removing a record does not
  // delete B's executable.
  EXPECT_EQ(folder.FileCount(), 4u) << "a temporary file was left behind";
}

TEST(HistoryCommandTest, EditsKeepRecordsWhoseExecutableIsMissing) {
  HistoryFolder folder;
  const std::wstring present = folder.Install(L"Present");
  folder.Write(EncodeInstallHistory({Record(folder.Exe(L"Gone"), "1.0", 0x1, {folder.Exe(L"GoneSource")}),
                                     Record(present, "2.0", 0x0)}));
  // Confirms the scene: the file has two records and the library sees one, as Gone was not
  // installed.
  ASSERT_EQ(folder.ReadAsLibrary().size(), 1u);

  // New is not installed either, so add does not ask for the executable to exist. The file then
  // holds Gone, Present and New; an edit that wrote back the library's view would have lost Gone
  // and its source.
  ASSERT_EQ(test::RunTool(Add(folder, folder.Exe(L"New"), L"3.0")).exitCode, EXIT_OK);
  const KivInfoMap all = folder.ReadAll();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.at(NormalizePath(folder.Exe(L"Gone"))).srcPaths,
            std::set<std::wstring>{NormalizePath(folder.Exe(L"GoneSource"))});

  const test::ToolRun list = test::RunTool({L"history", L"list", L"--file", folder.File()});
  EXPECT_NE(list.out.find(L"the executable is missing: the library passes over this record"), std::wstring::npos);
  EXPECT_NE(list.out.find(L"(missing)"), std::wstring::npos);

  ASSERT_EQ(test::RunTool({L"history", L"remove", L"--dest", present, L"--file", folder.File()}).exitCode, EXIT_OK);
  EXPECT_EQ(folder.ReadAll().size(), 2u);
}

// Edits match records on their canonical form and store only canonical
// paths; a record that names its executable relatively is never used by the
// library and is left out of the rewrite, with a warning.
TEST(HistoryCommandTest, EditsMatchAndStoreCanonicalPaths) {
  // Puts a step into sub and back, a single-dot step and a doubled separator before the name, and
  // a dot after it. The test creates no folder sub, so the path has to resolve without one.
  auto unnormalised = [](const std::wstring& path) {
    const size_t name = path.find_last_of(L'\\');
    return path.substr(0, name) + L"\\sub\\..\\.\\\\" + path.substr(name + 1) + L".";
  };
  HistoryFolder folder;
  const std::wstring a = folder.Install(L"A");
  const std::wstring b = folder.Install(L"B");
  const std::wstring source = folder.Install(L"Src");
  // Record 0 is found only if the stored path is normalised as well as the argument. Record 1 has
  // no folder, so no full path can match it.
  folder.Write(EncodeInstallHistory({Record(unnormalised(a), "1.0", 0), Record(L"KivPlatform.exe", "1.0", 0)}));

  const test::ToolRun remove = test::RunTool({L"history", L"remove", L"--dest", a, L"--file", folder.File()});
  EXPECT_EQ(remove.exitCode, EXIT_OK) << test::Utf8(remove.err);
  EXPECT_NE(remove.err.find(L"warning: record 1 \"KivPlatform.exe\" is not a fully qualified path"),
            std::wstring::npos)
      << test::Utf8(remove.err);
  // Empty because one record was removed as asked and the other was left out with the warning.
  EXPECT_TRUE(folder.ReadAll().empty());

  const test::ToolRun add = test::RunTool(Add(folder, unnormalised(b), L"2.0", {L"--source", unnormalised(source)}));
  ASSERT_EQ(add.exitCode, EXIT_OK) << test::Utf8(add.err);
  const KivInfoMap all = folder.ReadAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.begin()->first, NormalizePath(b));
  EXPECT_EQ(all.begin()->second.dstPath, b) << "the destination is stored in canonical form, its case kept";
  EXPECT_EQ(all.begin()->second.srcPaths, std::set<std::wstring>{NormalizePath(source)});
}

TEST(HistoryCommandTest, RefusedEditsLeaveTheFileAsItWas) {
  // A history one record short of the limit.
  auto nearlyFull = [](const HistoryFolder& folder) {
    std::vector<HistoryRecord> records;
    // The loop below ends once fewer than 300 bytes are free. The record the case then adds has a
    // folder name of 300 characters, so it cannot fit, however short the scratch path is. The
    // number after each long name keeps the records apart; none of these folders is created.
    const std::wstring longName(200, L'p');
    size_t i = 0;
    while (true) {
      records.push_back(Record(folder.Exe(longName + std::to_wstring(i++)), "1.0", 0));
      if (EncodedHistorySize(records) > DATA_FILE_READ_LIMIT - 300) break;
    }
    return EncodeInstallHistory(records);
  };
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(const HistoryFolder&)> existing;  // empty vector: no file
    std::function<std::vector<std::wstring>(const HistoryFolder&)> args;
    int exitCode;
    std::wstring mentions;
  };
  // A is recorded but not installed, so the history is the single file in the folder, which the
  // count after the run relies on.
  auto someHistory = [](const HistoryFolder& folder) {
    return EncodeInstallHistory({Record(folder.Exe(L"A"), "1.0", 0x1)});
  };
  // The exit code tells the kinds of refusal apart. Arguments that are wrong by themselves give
  // EXIT_BAD_ARGUMENTS, a well-formed request that the file's code page or size limit cannot take
  // gives EXIT_REFUSED_WRITE, a file that does not decode gives EXIT_UNREADABLE_INPUT, and a
  // missing record or file gives EXIT_NOT_FOUND.
  const Case cases[] = {
      {"no --dest", someHistory,
       [](const HistoryFolder& f) {
         return std::vector<std::wstring>{L"history", L"add", L"--version", L"1", L"--file", f.File()};
       },
       EXIT_BAD_ARGUMENTS, L"needs --dest PATH and --version V"},
      {"invalid version", someHistory, [](const HistoryFolder& f) { return Add(f, f.Exe(L"B"), L"1.2.3.4.5"); },
       EXIT_BAD_ARGUMENTS, L"is not 1 to 4 dot-separated numbers"},
      {"unknown component", someHistory,
       [](const HistoryFolder& f) { return Add(f, f.Exe(L"B"), L"1", {L"--components", L"hux,zed"}); },
       EXIT_BAD_ARGUMENTS, L"unknown component \"zed\""},
      {"destination outside the ANSI code page", someHistory,
       [](const HistoryFolder& f) { return Add(f, f.Exe(kNonAnsiText), L"1"); }, EXIT_REFUSED_WRITE,
       L"cannot hold"},
      {"source outside the ANSI code page", someHistory,
       [](const HistoryFolder& f) { return Add(f, f.Exe(L"B"), L"1", {L"--source", f.Exe(kNonAnsiText)}); },
       EXIT_REFUSED_WRITE, L"--source"},
      {"relative destination", someHistory, [](const HistoryFolder& f) { return Add(f, L"KivPlatform.exe", L"1"); },
       EXIT_BAD_ARGUMENTS, L"--dest \"KivPlatform.exe\" is not a fully qualified path of one file"},
      {"drive-relative destination", someHistory,
       [](const HistoryFolder& f) { return Add(f, L"C:Kiv\\KivPlatform.exe", L"1"); }, EXIT_BAD_ARGUMENTS,
       L"is not a fully qualified path"},
      {"wildcard in the destination", someHistory, [](const HistoryFolder& f) { return Add(f, f.Exe(L"B*"), L"1"); },
       EXIT_BAD_ARGUMENTS, L"is not a fully qualified path"},
      {"relative source", someHistory,
       [](const HistoryFolder& f) { return Add(f, f.Exe(L"B"), L"1", {L"--source", L"Setup\\KivPlatform.exe"}); },
       EXIT_BAD_ARGUMENTS, L"--source \"Setup\\KivPlatform.exe\" is not a fully qualified path"},
      {"remove by a relative path", someHistory,
       [](const HistoryFolder& f) {
         return std::vector<std::wstring>{L"history", L"remove", L"--dest", L"A\\KivPlatform.exe", L"--file", f.File()};
       },
       EXIT_BAD_ARGUMENTS, L"is not a fully qualified path"},
      {"file would pass 65,536 bytes", nearlyFull,
       [](const HistoryFolder& f) { return Add(f, f.Exe(std::wstring(300, L'q')), L"1"); }, EXIT_REFUSED_WRITE,
       L"more than the 65,536 the library reads"},
      {"damaged file", [](const HistoryFolder& f) {
         std::vector<uint8_t> bytes = EncodeInstallHistory({Record(f.Exe(L"A"), "1.0", 0), Record(f.Exe(L"B"), "2.0", 0)});
         // Cuts into record B while A is still whole. The edit has to be refused all the same:
         // writing back just what was decoded would drop the rest for good.
         bytes.resize(bytes.size() - 3);
         return bytes;
       },
       [](const HistoryFolder& f) { return Add(f, f.Exe(L"C"), L"1"); }, EXIT_UNREADABLE_INPUT,
       L"is damaged: decoding stops at offset"},
      {"not a history", [](const HistoryFolder&) { return std::vector<uint8_t>{'M', 'Z', 0, 0, 1}; },
       [](const HistoryFolder& f) { return Add(f, f.Exe(L"C"), L"1"); }, EXIT_UNREADABLE_INPUT,
       L"is not an install history"},
      {"remove what is not recorded", someHistory,
       [](const HistoryFolder& f) {
         return std::vector<std::wstring>{L"history", L"remove", L"--dest", f.Exe(L"B"), L"--file", f.File()};
       },
       EXIT_NOT_FOUND, L"no record of"},
      {"remove without a file", [](const HistoryFolder&) { return std::vector<uint8_t>(); },
       [](const HistoryFolder& f) {
         return std::vector<std::wstring>{L"history", L"remove", L"--dest", f.Exe(L"A"), L"--file", f.File()};
       },
       EXIT_NOT_FOUND, L"no install history file"},
      {"list without a file", [](const HistoryFolder&) { return std::vector<uint8_t>(); },
       [](const HistoryFolder& f) { return std::vector<std::wstring>{L"history", L"list", L"--file", f.File()}; },
       EXIT_NOT_FOUND, L"no install history file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryFolder folder;
    const std::vector<uint8_t> existing = c.existing(folder);
    if (!existing.empty()) folder.Write(existing);

    const test::ToolRun run = test::RunTool(c.args(folder));
    EXPECT_EQ(run.exitCode, c.exitCode) << test::Utf8(run.err);
    EXPECT_NE(run.err.find(c.mentions), std::wstring::npos) << test::Utf8(run.err);
    // The first line break has to be the last character. On an empty stderr both sides are npos
    // and this line passes, so it is the search for mentions above that demands a message.
    EXPECT_EQ(run.err.find(L'\n'), run.err.size() - 1) << "one line";
    if (existing.empty()) {
      EXPECT_FALSE(fs::exists(folder.File()));
    } else {
      // Compared byte for byte, so even a rewrite that kept the same records in another order or
      // spelling would fail.
      EXPECT_EQ(folder.Bytes(), existing);
    }
    EXPECT_EQ(folder.FileCount(), existing.empty() ? 0u : 1u) << "a temporary file was left behind";
  }
}

TEST(HistoryCommandTest, FailedReplaceLeavesTheOldHistory) {
  HistoryFolder folder;
  const std::vector<uint8_t> old = EncodeInstallHistory({Record(folder.Exe(L"A"), "1.0", 0x1)});
  folder.Write(old);
  bool asked = false;
  // Takes the place of the tool's replace step and looks at the disk at that moment: the new file
  // must lie in the folder of the old one and hold both records, A and B, while the old one is
  // untouched. It then sets an error code and returns false, which sends the tool down its failure
  // path.
  auto failingReplace = [&](const std::wstring& from, const std::wstring& to) {
    asked = true;
    EXPECT_EQ(to, folder.File());
    EXPECT_EQ(fs::path(from).parent_path(), fs::path(to).parent_path()) << "the new file is not beside the old";
    const std::vector<uint8_t> written = test::FileBytes(from);
    EXPECT_EQ(DecodeHistoryForEditing(written.data(), static_cast<uint32_t>(written.size()),
                                      LibraryDataFileView().toWide, AsRecorded)
                  .records.size(),
              2u)
        << "the new file is not complete";
    EXPECT_EQ(test::FileBytes(to), old);
    ::SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  };
  const test::ToolRun run = test::RunTool(Add(folder, folder.Exe(L"B"), L"2.0"), failingReplace);
  // The checks inside the lambda prove nothing if it is not called, so the call itself is checked
  // too.
  EXPECT_TRUE(asked);
  EXPECT_EQ(run.exitCode, EXIT_REFUSED_WRITE);
  EXPECT_NE(run.err.find(L"the history is as it was"), std::wstring::npos) << test::Utf8(run.err);
  EXPECT_EQ(folder.Bytes(), old);
  EXPECT_EQ(folder.FileCount(), 1u) << "the temporary file was left behind";
}

// Every command that reads the file holds the installation mutex from
// before its read: a command that read first would list, or write back, the
// file as it was before another writer's change under the mutex.
TEST(HistoryCommandTest, CommandsReadTheFileOnlyOnceTheyHoldTheInstallationMutex) {
  struct Case {
    const char* name;
    std::vector<std::wstring> (*args)(const HistoryFolder& folder);
    std::vector<const wchar_t*> before;  // packages in the file
    std::vector<const wchar_t*> after;   // packages in the file once the command ran
    bool listsTheFile;                   // the output shows what was read
  };
  // C is in after but not in before, because the other writer adds it while the command waits. For
  // add the file goes from A to A, C and then to A, B, C; a command that had read before taking
  // the mutex would write back A, B and lose C. The names in after must be in key order, as they
  // are compared with the map in its own order.
  const Case cases[] = {
      {"add", [](const HistoryFolder& f) { return Add(f, f.Exe(L"B"), L"2.0"); }, {L"A"}, {L"A", L"B", L"C"}, false},
      {"remove",
       [](const HistoryFolder& f) {
         return std::vector<std::wstring>{L"history", L"remove", L"--dest", f.Exe(L"B"), L"--file", f.File()};
       },
       {L"A", L"B"}, {L"A", L"C"}, false},
      {"list",
       [](const HistoryFolder& f) { return std::vector<std::wstring>{L"history", L"list", L"--file", f.File()}; },
       {L"A"}, {L"A", L"C"}, true},
  };
  auto encode = [](const HistoryFolder& folder, const std::vector<const wchar_t*>& names) {
    std::vector<HistoryRecord> records;
    for (const wchar_t* name : names) records.push_back(Record(folder.Exe(name), "1.0", 0));
    return EncodeInstallHistory(records);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryFolder folder;
    folder.Write(encode(folder, c.before));

    // Has to stand outside the block of the lock: the destructor of a future from std::async waits
    // for its thread. Inside that block an early exit could wait for the command while the mutex
    // it needs is still held. It is declared after folder, which the thread uses by reference, so
    // folder outlives the thread.
    std::future<test::ToolRun> command;
    {
      InstallationLock installation;
      ASSERT_TRUE(installation.exists());
      // The command needs a thread of its own: a Windows mutex lets the thread that owns it in
      // again, so a command run here would not wait. std::launch::async rules out a deferred
      // start, for which wait_for would not return timeout.
      command = std::async(std::launch::async, [&folder, &c] { return test::RunTool(c.args(folder)); });
      EXPECT_EQ(command.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
          << "the command did not wait for the installation mutex";
      // Another writer, holding the mutex, adds C meanwhile.
      std::vector<const wchar_t*> changed = c.before;
      changed.push_back(L"C");
      folder.Write(encode(folder, changed));
    }
    // The lock ended with the block above, which lets the command go on. get() waits until it is
    // done, so the file is read below after both writers.
    const test::ToolRun run = command.get();
    EXPECT_EQ(run.exitCode, EXIT_OK) << test::Utf8(run.err);
    std::vector<std::wstring> expected;
    for (const wchar_t* name : c.after) expected.push_back(NormalizePath(folder.Exe(name)));
    std::vector<std::wstring> inFile;
    for (const auto& entry : folder.ReadAll()) inFile.push_back(entry.first);
    EXPECT_EQ(inFile, expected) << "the command and the other writer did not change the file one after the other";
    if (c.listsTheFile) {
      EXPECT_NE(run.out.find(L"2 records"), std::wstring::npos) << test::Utf8(run.out);
      EXPECT_NE(run.out.find(NormalizePath(folder.Exe(L"C"))), std::wstring::npos) << test::Utf8(run.out);
    }
  }
}

TEST(HistoryCommandTest, WithoutFileTheMachineHistoryIsMeant) {
  // The machine may or may not have a history, so the path is looked for in both streams and the
  // exit code is not checked. list does not edit the file; add or remove without --file would work
  // on the machine's real history.
  const std::wstring machine = MachineHistoryFilePath();
  const test::ToolRun run = test::RunTool({L"history", L"list"});
  EXPECT_NE((run.out + run.err).find(machine), std::wstring::npos) << test::Utf8(run.out + run.err);
}

}  // namespace
}  // namespace kiv
