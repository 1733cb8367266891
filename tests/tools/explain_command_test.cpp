/*
 * Lays out a library folder for each case and checks that the explain and status commands report
 * the decision the library itself makes. LibraryLayout builds the scene and its Decide gives the
 * library's answer; explain then runs on the same folder and history file, and its path, mutex
 * name, exit code and report lines are compared with that answer. The cases together fix the order
 * of the decision: the local platform switch, the use-Kiv file, installed packages, then the copy
 * beside the library. The status test instead creates and closes named mutexes around its runs.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/normalize_path.h"
#include "base/unique_handle.h"
#include "config/fixed_names.h"
#include "format/object_names.h"
#include "kivctl_runner.h"
#include "library_layout.h"
#include "support/held_file.h"
#include "tools/exit_codes.h"

namespace kiv {
namespace {

using test::LibraryLayout;

// Only names the package's executable. A case that wants the record to count also calls
// InstallPackage with the same name, which puts the file there.
HistoryRecord Package(const LibraryLayout& layout, const std::string& name, const std::string& version,
                      uint32_t mask) {
  HistoryRecord record;
  record.dstPath = LibraryLayout::Ansi(layout.PackageExe(name));
  record.version = version;
  record.ownedModuleFlag = mask;
  return record;
}

enum class Chosen { kNothing, kBeside, kPinned, kPackageA, kPackageB };

struct ExplainCase {
  const char* name;
  std::function<void(const LibraryLayout&)> arrange;
  Chosen chosen;
  // Separate from chosen because a path can be decided without a file behind it: a pin to a
  // missing file with no other candidate is kPinned with found false.
  bool found;
  std::vector<std::wstring> lines;  // a line may stand for several: each is looked for as text
  // Text of the closing "to change: " line, which must be the last line;
  // null when the decision took its first choice cleanly and has none.
  const wchar_t* change = nullptr;
};

// kNothing gives an empty string, which is what Decide has to leave in its output when no
// candidate supplies a path.
std::wstring Expected(const LibraryLayout& layout, Chosen chosen) {
  switch (chosen) {
    case Chosen::kBeside:
      return layout.BesideExe();
    case Chosen::kPinned:
      return layout.PackageExe("pinned");
    case Chosen::kPackageA:
      return layout.PackageExe("a");
    case Chosen::kPackageB:
      return layout.PackageExe("b");
    case Chosen::kNothing:
      break;
  }
  return L"";
}

TEST(ExplainCommandTest, ExplainsWhatTheLibraryDecidesStepByStep) {
  // Many cases add a candidate that would win if the rule under test were dropped, such as a copy
  // beside the library next to a valid pin. Taking such a line out of arrange would let the case
  // pass without proving its rule.
  const ExplainCase cases[] = {
      {"nothing anywhere", [](const LibraryLayout&) {}, Chosen::kNothing, false,
       {L"settings file", L"KivClient.ini\": absent, every setting takes its default", L"UseKiv.dat\"\n   absent",
        L"the history file does not exist", L"is missing and no record lists it as a source",
        L"result: no existing platform executable", L"which stays empty"},
       L"no platform executable exists: put KivPlatform.exe at \""},
      {"copy beside only",
       [](const LibraryLayout& l) { l.PlaceBeside(""); }, Chosen::kBeside, true,
       {L"exists but has no version: no package can qualify", L"exists -> chosen",
        L"result: the copy beside the library decides"}},
      {"pinned path exists",
       [](const LibraryLayout& l) {
         l.PlaceBeside("");
         l.WriteUseKiv(l.InstallPackage("pinned"));
       },
       Chosen::kPinned, true,
       {L"exists -> chosen; nothing else is looked at", L"3. installed packages",
        L"not looked at: an earlier step decided", L"result: the use-Kiv file decides"}},
      {"pinned path missing and nothing else",
       [](const LibraryLayout& l) { l.WriteUseKiv(l.PackageExe("pinned")); }, Chosen::kPinned, false,
       {L"does not exist: the path keeps it", L"which holds the stored path"},
       L"\\pinned\\KivPlatform.exe\", which does not exist: put the platform executable there"},
      {"a pin to a missing file falls back to the copy beside",
       [](const LibraryLayout& l) {
         // This copy is the difference from the case before: a missing pin stays the decided path
         // only as long as nothing else exists.
         l.PlaceBeside("");
         l.WriteUseKiv(l.PackageExe("pinned"));
       },
       Chosen::kBeside, true, {L"does not exist: the path keeps it", L"result: the copy beside the library decides"},
       L"which does not exist: put the platform executable there, pin an existing one with kivctl use-kiv write"},
      {"a use-Kiv file that does not decode",
       [](const LibraryLayout& l) {
         l.PlaceBeside("");
         // The temporary stream is closed at the end of this statement, so the two bytes are on
         // disk before Decide reads them.
         std::ofstream(std::filesystem::path(l.AppDir() + L"UseKiv.dat"), std::ios::binary) << "MZ";
       },
       Chosen::kBeside, true, {L"not a data file"}, L"UseKiv.dat\" does not decode (kivctl dump \""},
      {"switch 1 wins over a valid pin",
       [](const LibraryLayout& l) {
         l.PlaceBeside("");
         l.WriteUseKiv(l.InstallPackage("pinned"));
         l.WriteSettings(L"[Platform]\r\nUseLocalPlatform=1\r\n");
       },
       Chosen::kBeside, true,
       {L"UseLocalPlatform = \"1\" reads as 1", L"-> not 0", L"result: the local platform switch decides"}},
      {"settings as Notepad saves them, in UTF-8",
       [](const LibraryLayout& l) {
         l.PlaceBeside("");
         l.WriteUseKiv(l.InstallPackage("pinned"));
         // The first three bytes are the UTF-8 byte order mark. The last hex escape ends at '['
         // because that is no hex digit; a letter from a to f in its place would be taken into the
         // escape. The blank after '=' stays in the value, which the report shows as " 1" and
         // still reads as 1.
         l.WriteSettingsBytes("\xEF\xBB\xBF[Platform]\r\nUseLocalPlatform = 1\r\n");
       },
       Chosen::kBeside, true,
       {L"KivClient.ini\": read as UTF-8 with a byte order mark\n", L"UseLocalPlatform = \" 1\" reads as 1",
        L"result: the local platform switch decides"}},
      {"settings in an ANSI code page count as absent",
       [](const LibraryLayout& l) {
         l.PlaceBeside("");
         // The offset in the report can be counted here: 12 bytes for the first line, 20 for the
         // second and 5 for "; caf" put the byte 0xE9 at 37, which is 0x25. That one byte makes
         // the whole file count as absent, so the switch reads 0 although its line says 1.
         l.WriteSettingsBytes("[Platform]\r\nUseLocalPlatform=1\r\n; caf\xE9\r\n");
       },
       Chosen::kBeside, true,
       {L"KivClient.ini\": its encoding is 8-bit text that is not UTF-8 (byte 0xE9 at offset 0x25), which is not "
        L"read (only UTF-16LE and UTF-8 are): counts as absent",
        L"UseLocalPlatform is not set, so 0", L"result: the copy beside the library decides"}},
      {"switch 1 without a copy beside",
       [](const LibraryLayout& l) {
         // The pinned executable exists and is still not used: with the switch at 1 the pin is no
         // substitute for the missing copy.
         l.WriteUseKiv(l.InstallPackage("pinned"));
         l.WriteSettings(L"[Platform]\nUseLocalPlatform=1\n");
       },
       Chosen::kNothing, false, {L"-> not 0", L"does not exist", L"which stays empty"},
       L"the switch allows only the copy beside the library: put KivPlatform.exe at \""},
      {"newest package that covers the components",
       [](const LibraryLayout& l) {
         l.PlaceBeside("2.0");
         l.PlaceComponents(COMPONENT_HUX);
         l.InstallPackage("a");
         l.InstallPackage("b");
         l.InstallPackage("c");
         l.InstallPackage("d");
         // The reference is version 2.0 with hux (0x1). Package a has 0x3, which contains 0x1, and
         // 2.5 is not older, so it qualifies. Package b has the highest version but its 0x2 lacks
         // hux, c is older at 1.5, and the 2.x of d cannot be compared. Each loser fails for one
         // reason of its own, so each line of the report is checked apart.
         l.WriteHistory({Package(l, "a", "2.5", COMPONENT_HUX | COMPONENT_BRY), Package(l, "b", "3.0", COMPONENT_BRY),
                         Package(l, "c", "1.5", COMPONENT_HUX), Package(l, "d", "2.x", COMPONENT_HUX)});
       },
       Chosen::kPackageA, true,
       {L"version \"2.0.0.0\": the reference version", L"components beside the library: 0x1 (hux)",
        L"\\a\\kivplatform.exe\" version \"2.5\" components 0x3 (hux,bry): qualifies",
        L"\\b\\kivplatform.exe\" version \"3.0\" components 0x2 (bry): does not qualify: lacks hux",
        L"\\c\\kivplatform.exe\" version \"1.5\" components 0x1 (hux): does not qualify: older than the reference",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line of the report, wrapped
        L"\\d\\kivplatform.exe\" version \"2.x\" components 0x1 (hux): does not qualify: its version cannot be "
        L"compared",
        L"\\a\\kivplatform.exe\": chosen", L"result: an installed package decides"}},
      {"every package older than the copy beside",
       [](const LibraryLayout& l) {
         l.PlaceBeside("3.0");
         l.InstallPackage("a");
         l.WriteHistory({Package(l, "a", "2.5", 0)});
       },
       Chosen::kBeside, true, {L"older than the reference", L"-> no record qualifies", L"exists -> chosen"},
       L"no recorded package qualifies (step 3 says why for each): install one not older than \"3.0.0.0\" "
       L"and record it"},
      {"equal versions: the first key stays",
       [](const LibraryLayout& l) {
         l.PlaceBeside("2.0");
         l.InstallPackage("b");
         l.InstallPackage("a");
         l.WriteHistory({Package(l, "b", "2.5", 0), Package(l, "a", "2.5.0.0", 0)});
       },
       Chosen::kPackageA, true, {L"\\a\\kivplatform.exe\": chosen"}},
      {"a record whose executable is missing is dropped by the reader",
       [](const LibraryLayout& l) {
         l.PlaceBeside("2.0");
         l.InstallPackage("b");
         // Package a is recorded but not installed; with 9.0 it would win over b if the reader
         // kept it.
         l.WriteHistory({Package(l, "a", "9.0", 0), Package(l, "b", "2.5", 0)});
       },
       Chosen::kPackageB, true,
       {L"record 0 \"", L"\\a\\KivPlatform.exe\" is dropped by the reader: its executable does not exist",
        L"\\b\\kivplatform.exe\": chosen"}},
      // The tool runs in the test's process, whose current directory is the
      // test program's folder; the relative paths must not be looked up
      // there or anywhere.
      {"a relative pin counts as missing and is not kept in the path",
       [](const LibraryLayout& l) { l.WriteUseKiv(GetPlatformExeName()); }, Chosen::kNothing, false,
       {L"stored path \"KivPlatform.exe\" is not a fully qualified path of one file", L"which stays empty"},
       L"pins \"KivPlatform.exe\", which is not a fully qualified path"},
      {"an unnormalised pin is used in canonical form",
       [](const LibraryLayout& l) {
         const std::wstring pinned = l.InstallPackage("pinned");
         const size_t name = pinned.find_last_of(L'\\');
         // Gives the folder as pinned\..\pinned, doubles the separator before the name and ends
         // the name with a dot. The canonical form is the plain path of the package, which is what
         // Expected returns, so the raw spelling must not come out as the decision.
         l.WriteUseKiv(pinned.substr(0, name) + L"\\..\\pinned\\\\" + pinned.substr(name + 1) + L".");
       },
       Chosen::kPinned, true, {L"(canonical \"", L"exists -> chosen"}},
      {"history records with relative paths are dropped unread",
       [](const LibraryLayout& l) {
         l.PlaceBeside("2.0");
         l.InstallPackage("b");
         HistoryRecord relative = Package(l, "b", "9.0", 0);
         // With 9.0 this record would beat the other one if its relative path were looked up.
         relative.dstPath = "pkg\\b\\KivPlatform.exe";
         HistoryRecord withRelativeSource = Package(l, "b", "2.5", 0);
         // Only the source is left out here: the record itself stays and wins, 2.5 being newer
         // than the 2.0 beside the library.
         withRelativeSource.srcPaths = {"KivPlatform.exe"};
         l.WriteHistory({relative, withRelativeSource});
       },
       Chosen::kPackageB, true,
       {L"record 0 \"pkg\\b\\KivPlatform.exe\" is dropped by the reader: not a fully qualified path of one file",
        L"record 1: source \"KivPlatform.exe\" is left out: not a fully qualified path of one file",
        L"\\b\\kivplatform.exe\": chosen"}},
      {"a damaged history keeps the records before the damage",
       [](const LibraryLayout& l) {
         l.PlaceBeside("2.0");
         l.InstallPackage("a");
         l.InstallPackage("b");
         std::vector<uint8_t> bytes =
             EncodeInstallHistory({Package(l, "a", "2.5", 0), Package(l, "b", "3.0", 0)});
         // The records have no sources, so behind the last mask stands just a source count, and
         // six bytes reach past it into the mask. This loses b, which with 3.0 would have been
         // chosen, and leaves a with 2.5.
         bytes.resize(bytes.size() - 6);  // into the mask of the last record
         l.WriteHistoryBytes(bytes);
       },
       Chosen::kPackageA, true, {L"the reader stops at offset", L"inside ownedModuleFlag"},
       L"KivInstallHistory.dat\" is cut short"},
  };
  for (const ExplainCase& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryLayout layout("kivctl-explain");
    c.arrange(layout);

    std::wstring decided;
    const bool found = layout.Decide(decided);
    // The library's answer is checked against the table first: if the scene is wrong, comparing
    // the tool with it would say nothing. ASSERT leaves the whole test function, so the cases
    // after a failing one do not run.
    ASSERT_EQ(found, c.found) << "the case does not lay out what it says";
    ASSERT_EQ(decided, Expected(layout, c.chosen)) << "the case does not lay out what it says";

    const test::ToolRun run =
        test::RunTool({L"explain", L"--dir", layout.AppDir(), L"--history", layout.HistoryPath()});
    EXPECT_EQ(run.exitCode, found ? EXIT_OK : EXIT_NOT_FOUND) << test::Utf8(run.err);
    EXPECT_EQ(test::ReportedPlatformPath(run.out), decided) << test::Utf8(run.out);
    // Holds for the empty path too: the report names a mutex even when nothing was decided.
    EXPECT_NE(run.out.find(MakePlatformMutexName(decided)), std::wstring::npos);
    for (const std::wstring& line : c.lines) {
      EXPECT_NE(run.out.find(line), std::wstring::npos) << "missing: " << test::Utf8(line) << "\nin:\n"
                                                        << test::Utf8(run.out);
    }
    const size_t change = run.out.find(L"to change: ");
    if (c.change == nullptr) {
      EXPECT_EQ(change, std::wstring::npos) << test::Utf8(run.out);
    } else {
      ASSERT_NE(change, std::wstring::npos) << test::Utf8(run.out);
      // The first line break from the closing line on has to be the last character of the output,
      // which proves both that it is one line and that nothing follows it.
      EXPECT_EQ(run.out.find(L'\n', change), run.out.size() - 1) << "not one line, or not the last";
      // Searching from change on keeps an earlier report line with the same words from satisfying
      // the check.
      EXPECT_NE(run.out.find(c.change, change), std::wstring::npos) << "missing: " << test::Utf8(c.change) << "\nin:\n"
                                                                    << test::Utf8(run.out.substr(change));
    }
  }
}

// An editor holding the settings file: the tool waits as the library does,
// then says so instead of calling the file absent.
TEST(ExplainCommandTest, SettingsFileInUseIsNamedAsInUse) {
  LibraryLayout layout("kivctl-explain-held");
  layout.PlaceBeside("");
  layout.WriteSettings(L"[Platform]\r\nUseLocalPlatform=1\r\n");
  // Has to come after WriteSettings, as it holds the file that call creates. It lives to the end
  // of the test, so the tool's wait runs to its limit.
  test::HeldFile editor(layout.AppDir() + kSettingsFileName);
  const test::ToolRun run = test::RunTool({L"explain", L"--dir", layout.AppDir(), L"--history", layout.HistoryPath()});
  EXPECT_NE(run.out.find(L"KivClient.ini\": in use by another process for all of 2000 ms, error=32 (ERROR_SHARING_VIOLATION), so it counts "
                         L"as absent, every setting takes its default; the next session built reads it again\n"),
            std::wstring::npos)
      << test::Utf8(run.out);
  EXPECT_NE(run.out.find(L"UseLocalPlatform is not set, so 0"), std::wstring::npos);
}

TEST(ExplainCommandTest, DirectoryArgumentsAreResolvedLikeTheLibraryPath) {
  LibraryLayout layout("kivctl-explain-dir");
  layout.PlaceBeside("");
  // Without a closing separator, and relative to the current directory.
  std::wstring withoutSeparator = layout.AppDir();
  // AppDir() ends in a separator. Without it the tool has to add one before it appends file names,
  // or it would look next to the folder instead of in it.
  withoutSeparator.pop_back();
  const test::ToolRun given = test::RunTool({L"explain", L"--dir", withoutSeparator, L"--history", layout.HistoryPath()});
  EXPECT_EQ(given.exitCode, EXIT_OK);
  EXPECT_EQ(test::ReportedPlatformPath(given.out), layout.BesideExe());

  // The tool's own folder when --dir is absent.
  const test::ToolRun byDefault = test::RunTool({L"explain", L"--history", layout.HistoryPath()}, MoveFileOver,
                                                layout.AppDir());
  EXPECT_EQ(byDefault.exitCode, EXIT_OK);
  EXPECT_EQ(test::ReportedPlatformPath(byDefault.out), layout.BesideExe());

  const test::ToolRun missing =
      test::RunTool({L"explain", L"--dir", layout.AppDir() + L"no-such-folder", L"--history", layout.HistoryPath()});
  EXPECT_EQ(missing.exitCode, EXIT_NOT_FOUND);
  EXPECT_NE(missing.err.find(L"no folder"), std::wstring::npos);
  EXPECT_TRUE(missing.out.empty());
}

// Runs status three times with the same arguments while the named mutexes change: none, the right
// one, then just one for another path. The exit code can differ only because the tool looks for
// the name derived from the path it decides.
TEST(StatusCommandTest, LooksForThePlatformMutexOfTheDecidedPath) {
  LibraryLayout layout("kivctl-status");
  layout.PlaceBeside("");
  const std::vector<std::wstring> args = {L"status", L"--dir", layout.AppDir(), L"--history", layout.HistoryPath()};

  const test::ToolRun stopped = test::RunTool(args);
  EXPECT_EQ(stopped.exitCode, EXIT_NOT_FOUND);
  EXPECT_NE(stopped.out.find(L"platform: not running"), std::wstring::npos) << test::Utf8(stopped.out);
  EXPECT_EQ(test::ReportedPlatformPath(stopped.out), layout.BesideExe());
  EXPECT_NE(stopped.err.find(L"not running"), std::wstring::npos);

  // The path is unique to this scratch folder, so the name is too.
  UniqueHandle platformMutex(::CreateMutexW(nullptr, FALSE, MakePlatformMutexName(layout.BesideExe()).c_str()));
  // The mutex is created unowned (the FALSE argument): that the name exists is enough for status
  // to report a running platform.
  ASSERT_TRUE(platformMutex);
  const test::ToolRun running = test::RunTool(args);
  EXPECT_EQ(running.exitCode, EXIT_OK) << test::Utf8(running.err);
  EXPECT_NE(running.out.find(L"platform: running"), std::wstring::npos) << test::Utf8(running.out);
  EXPECT_NE(running.out.find(MakeObjectName(ObjectRole::kCallArea, layout.BesideExe())), std::wstring::npos);

  // The platform of another path does not count.
  UniqueHandle other(::CreateMutexW(nullptr, FALSE, MakePlatformMutexName(layout.BesideExe() + L"x").c_str()));
  ASSERT_TRUE(other);
  // Windows removes a named mutex with its last handle, so after this just the mutex for the path
  // ending in x is left. A tool that accepted the mutex of another path would still answer
  // EXIT_OK.
  platformMutex.reset();
  EXPECT_EQ(test::RunTool(args).exitCode, EXIT_NOT_FOUND);
}

}  // namespace
}  // namespace kiv
