/*
 * Builds small installations in scratch directories and checks which platform executable is picked
 * for a given library path, settings and install history. LocationFixture lays out the files and
 * hands over LocationInputs; the tests run the decision and compare its result and the path left
 * in the string. A switch in the settings limits the choice to the copy beside the library;
 * without it the path stored in the use-Kiv file comes first, then a newer installed package, then
 * that copy. Further tests cover odd forms of stored paths, files held by another process,
 * overlong paths and a library path without a directory.
 */
#include "location/platform_location.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "config/fixed_names.h"
#include "config/installation_lock.h"
#include "config/ini_document.h"
#include "config/use_kiv_file.h"
#include "format/value_stream.h"
#include "base/path_form.h"
#include "harness/scratch_dir.h"
#include "location/location_report.h"
#include "packages/install_history.h"
#include "support/current_directory.h"
#include "support/held_file.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Hebrew, Thai and CJK together fit no single ANSI code page.
const wchar_t kNonAnsiFolder[] = L"\u05D0\u0E01\u8A2D";
// Put into the path before a call, so a decision that finds nothing can be seen to leave the
// string alone.
const wchar_t kHeldBefore[] = L"held before";

// What the use-Kiv file looks like in a case. Only kStoredMissing leaves the pinned executable
// out; with the other values it is there, even with kNone, so a path wrongly taken from a damaged
// file would be found and fail the test.
enum class UseKiv {
  kNone,
  kStoredExists,       // names the pinned executable, which exists
  kStoredMissing,      // names the pinned executable, which does not exist
  kMagicPlusOne,       // otherwise valid, pinned executable exists
  kStringCutShort,     // ends inside the text, pinned executable exists
  kEmpty,
  kDirectory,          // a directory carries the use-Kiv file name
  kBeyondReadLimit,    // valid values at the start of a file over 64 KiB
};

enum class Expected { kHeldBefore, kBeside, kPinned, kInstalled };

// Built from a range, so zero bytes, which the magic and counts contain, do not end the string.
std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A library folder in a scratch directory, with whatever the case puts
// beside the library, and a pinned platform executable in another folder.
// installedPackage: an install history with one package that qualifies:
// newer than the copy beside the library, which then carries version
// 1.0.0.0.
class LocationFixture {
 public:
  // Lays out everything on disk, so a fixture stands for one case. Two preconditions throw instead
  // of producing a misleading result: the pinned path must survive conversion to ANSI, and
  // installedPackage needs besideExe.
  LocationFixture(bool nonAnsiLibraryFolder, UseKiv useKiv, bool besideExe, const wchar_t* localPlatformSwitch,
                  bool installedPackage = false)
      : scratch_("kiv-location") {
    const fs::path libraryFolder = nonAnsiLibraryFolder ? fs::path(kNonAnsiFolder) : fs::path(L"app");
    fs::create_directories(scratch_.path() / libraryFolder);
    // No such file is written: the inputs carry only the path, which tells where the library's
    // folder is.
    inputs_.moduleFullPath = (scratch_.path() / libraryFolder / L"kivclient.dll").wstring();
    inputs_.historyFilePath = GetKivInstallHistoryFilePath((scratch_.path() / L"history").wstring() + L"\\");
    // Points at a member of the same object, so the inputs are good only while the fixture lives
    // in its place. The switch set on the next line is seen through this pointer.
    inputs_.settings = &settings_;
    if (localPlatformSwitch) settings_.SetValue(kLocalPlatformSection, kLocalPlatformKey, localPlatformSwitch);

    besidePath_ = (scratch_.path() / libraryFolder / GetPlatformExeName()).wstring();
    // The installed package has to be newer than this copy, and the comparison needs a version in
    // the file. The short text written otherwise carries none, so a real executable is copied
    // here.
    if (besideExe && installedPackage) {
      fs::copy_file(KIV_TEST_PLATFORM_V1_0, besidePath_);
    } else if (besideExe) {
      scratch_.WriteFile(libraryFolder / GetPlatformExeName(), "beside");
    }

    const fs::path pinnedRelative = fs::path(L"pinned") / GetPlatformExeName();
    pinnedPath_ = (scratch_.path() / pinnedRelative).wstring();
    const std::string pinnedAnsi = WideToAnsi(pinnedPath_);
    // The use-Kiv file stores 8-bit text. If the scratch directory had a character outside the
    // code page, the stored path would name another file, and rows would fail for a reason that
    // has nothing to do with them.
    if (AnsiToWide(pinnedAnsi) != pinnedPath_) throw std::runtime_error("the pinned path must be ANSI text");
    if (useKiv != UseKiv::kStoredMissing) scratch_.WriteFile(pinnedRelative, "pinned");

    const fs::path installedRelative = fs::path(L"installed") / GetPlatformExeName();
    installedPath_ = (scratch_.path() / installedRelative).wstring();
    if (installedPackage) {
      if (!besideExe) throw std::runtime_error("an installed package qualifies only against a copy beside");
      scratch_.WriteFile(installedRelative, "installed");
      const HistoryRecord package{WideToAnsi(installedPath_), "2.0.0.0", 0, {}};
      const std::vector<uint8_t> history = EncodeInstallHistory({package});
      scratch_.WriteFile(fs::path(L"history") / kInstallHistoryFileName, Bytes(history));
    }

    const fs::path useKivRelative = libraryFolder / GetUseKivFileName();
    const std::vector<uint8_t> valid = EncodeUseKivFile(pinnedAnsi);
    switch (useKiv) {
      case UseKiv::kNone:
        break;
      case UseKiv::kStoredExists:
      case UseKiv::kStoredMissing:
        scratch_.WriteFile(useKivRelative, Bytes(valid));
        break;
      case UseKiv::kMagicPlusOne: {
        std::vector<uint8_t> bytes(valid.size());
        ValueStream writer(bytes.data(), static_cast<uint32_t>(bytes.size()), STREAM_WRITE);
        writer.WriteUInt32(DATA_FILE_MAGIC + 1);
        writer.WriteString(pinnedAnsi);
        scratch_.WriteFile(useKivRelative, Bytes(bytes));
        break;
      }
      case UseKiv::kStringCutShort:
        // The count still promises the byte that is gone.
        scratch_.WriteFile(useKivRelative, Bytes(valid).substr(0, valid.size() - 1));
        break;
      case UseKiv::kEmpty:
        scratch_.WriteFile(useKivRelative, "");
        break;
      case UseKiv::kDirectory:
        fs::create_directories(scratch_.path() / useKivRelative);
        break;
      case UseKiv::kBeyondReadLimit:
        // The total exceeds the limit by more than 4096 bytes, yet count and path lie at the
        // start, within what is read.
        scratch_.WriteFile(useKivRelative, Bytes(valid) + std::string(DATA_FILE_READ_LIMIT + 4096, '\xEE'));
        break;
    }
  }

  const LocationInputs& inputs() const { return inputs_; }
  // kHeldBefore leaves the switch and returns the text the tests start with. Listing it instead of
  // using a default lets a compiler warn about a new enumerator.
  std::wstring PathFor(Expected expected) const {
    switch (expected) {
      case Expected::kBeside:
        return besidePath_;
      case Expected::kPinned:
        return pinnedPath_;
      case Expected::kInstalled:
        return installedPath_;
      case Expected::kHeldBefore:
        break;
    }
    return kHeldBefore;
  }

 private:
  test::ScratchDir scratch_;
  IniDocument settings_;
  LocationInputs inputs_;
  std::wstring besidePath_;
  std::wstring pinnedPath_;
  std::wstring installedPath_;
};

struct LocationCase {
  const char* name;
  UseKiv useKiv;
  bool besideExe;
  const wchar_t* localPlatformSwitch;  // nullptr: not in the settings
  bool nonAnsiLibraryFolder;
  bool expectedResult;
  Expected expectedPath;
  bool installedPackage = false;
};

TEST(PlatformLocationTest, DecidesBySwitchThenUseKivFileThenInstalledPackageThenCopyBeside) {
  // Result and path are separate outcomes. A stored path whose file is missing still replaces the
  // string, and stays there if neither a package nor a copy is found: that row returns false with
  // the pinned path. A damaged file yields no path, so the old text remains. With the switch on,
  // the stored path does not show up at all, hence the old text there too when no copy exists.
  const LocationCase cases[] = {
      {"pinned path exists: wins over the copy beside", UseKiv::kStoredExists, true, nullptr, false, true,
       Expected::kPinned},
      {"pinned path missing: copy beside", UseKiv::kStoredMissing, true, nullptr, false, true, Expected::kBeside},
      // The pinned path is left in the string even though nothing exists.
      {"pinned path missing, no copy beside", UseKiv::kStoredMissing, false, nullptr, false, false,
       Expected::kPinned},
      {"magic one more counts as absent", UseKiv::kMagicPlusOne, false, nullptr, false, false, Expected::kHeldBefore},
      {"string cut short counts as absent", UseKiv::kStringCutShort, false, nullptr, false, false,
       Expected::kHeldBefore},
      {"empty use-Kiv file counts as absent", UseKiv::kEmpty, false, nullptr, false, false, Expected::kHeldBefore},
      {"directory named like the use-Kiv file counts as absent", UseKiv::kDirectory, false, nullptr, false, false,
       Expected::kHeldBefore},
      {"use-Kiv file over the read limit with its values at the start", UseKiv::kBeyondReadLimit, false, nullptr,
       false, true, Expected::kPinned},
      {"no use-Kiv file: copy beside", UseKiv::kNone, true, nullptr, false, true, Expected::kBeside},
      {"pinned path exists: wins over a qualifying installed package", UseKiv::kStoredExists, true, nullptr, false,
       true, Expected::kPinned, true},
      {"pinned path missing: the installed package", UseKiv::kStoredMissing, true, nullptr, false, true,
       Expected::kInstalled, true},
      {"no use-Kiv file: the installed package", UseKiv::kNone, true, nullptr, false, true, Expected::kInstalled,
       true},
      {"switch 1: copy beside despite a qualifying installed package", UseKiv::kNone, true, L"1", false, true,
       Expected::kBeside, true},
      {"nothing anywhere", UseKiv::kNone, false, nullptr, false, false, Expected::kHeldBefore},
      {"switch 1: copy beside despite a valid use-Kiv file", UseKiv::kStoredExists, true, L"1", false, true,
       Expected::kBeside},
      {"switch 1 and no copy beside: nothing else is tried", UseKiv::kStoredExists, false, L"1", false, false,
       Expected::kHeldBefore},
      // Any value but 0 turns the switch on.
      {"switch 2: copy beside despite a valid use-Kiv file", UseKiv::kStoredExists, true, L"2", false, true,
       Expected::kBeside},
      {"switch -1: copy beside despite a valid use-Kiv file", UseKiv::kStoredExists, true, L"-1", false, true,
       Expected::kBeside},
      {"switch 0: full search", UseKiv::kStoredExists, true, L"0", false, true, Expected::kPinned},
      {"switch abc reads as 0", UseKiv::kStoredExists, true, L"abc", false, true, Expected::kPinned},
      {"library folder outside the ANSI code page: use-Kiv file read", UseKiv::kStoredExists, true, nullptr, true,
       true, Expected::kPinned},
      {"library folder outside the ANSI code page: copy beside", UseKiv::kNone, true, L"1", true, true,
       Expected::kBeside},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so no file of an earlier case can decide a later one.
    LocationFixture fixture(c.nonAnsiLibraryFolder, c.useKiv, c.besideExe, c.localPlatformSwitch,
                            c.installedPackage);
    std::wstring platformPath = kHeldBefore;
    EXPECT_EQ(DecidePlatformPathFor(fixture.inputs(), platformPath), c.expectedResult);
    EXPECT_EQ(platformPath, fixture.PathFor(c.expectedPath));
  }
}

TEST(PlatformLocationTest, ReadStoredPlatformPathHandsOverThePathBeforeTheExistenceTest) {
  struct Case {
    const char* name;
    UseKiv useKiv;
    bool expectedResult;
    Expected expectedPath;
  };
  const Case cases[] = {
      {"exists", UseKiv::kStoredExists, true, Expected::kPinned},
      {"missing", UseKiv::kStoredMissing, false, Expected::kPinned},
      {"cut short", UseKiv::kStringCutShort, false, Expected::kHeldBefore},
      {"none", UseKiv::kNone, false, Expected::kHeldBefore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy beside exists in every row, yet a missing pinned file gives false and the pinned
    // path: this function reports on the use-Kiv file alone and leaves falling back to the
    // decision.
    LocationFixture fixture(false, c.useKiv, true, nullptr);
    std::wstring platformPath = kHeldBefore;
    EXPECT_EQ(ReadStoredPlatformPathFor(fixture.inputs().moduleFullPath, platformPath), c.expectedResult);
    EXPECT_EQ(platformPath, fixture.PathFor(c.expectedPath));
  }
}

// The stored path is used only when it is a fully qualified path of one file,
// and then in the canonical form the started platform sees as its own path.
// A planted KivPlatform.exe in the current directory, which a relative path
// would reach, must never be chosen, nor left in the path for the session to
// start.
TEST(PlatformLocationTest, StoredPathCountsOnlyFullyQualifiedAndInCanonicalForm) {
  test::ScratchDir scratch("kiv-location-stored");
  scratch.WriteFile(GetPlatformExeName(), "planted");
  scratch.WriteFile(fs::path(L"pinned") / GetPlatformExeName(), "pinned");
  fs::create_directories(scratch.path() / L"app");
  const std::wstring pinned = scratch.dir() + L"pinned\\" + GetPlatformExeName();
  const std::wstring beside = scratch.dir() + L"app\\" + GetPlatformExeName();
  const std::wstring gone = scratch.dir() + L"gone\\" + GetPlatformExeName();
  // Makes relative names resolve to the folder with the planted file. Declared after scratch and
  // so destroyed before it: Windows will not remove a directory while it is a current one.
  test::CurrentDirectoryScope inScratch(scratch.path());

  enum class Decided { kHeldBefore, kPinned, kBeside, kGoneFullForm };
  struct Case {
    const char* name;
    std::string stored;
    bool besideExe;
    bool result;
    Decided path;
  };
  // The refused forms could each reach a real file: substr(2) turns C:\dir into \dir on the
  // current drive, while the first two characters with the name give C:KivPlatform.exe, relative
  // to that drive's current directory. A question mark matches in a file search, and text cut at
  // the NUL is the pinned path itself. Among the accepted forms, pinned\sub\..\\KivPlatform.exe.
  // loses the folder that does not exist, the doubled separator and the final dot, and so equals
  // the pinned path.
  const Case cases[] = {
      {"bare name of the planted file: the copy beside", WideToAnsi(GetPlatformExeName()), true, true,
       Decided::kBeside},
      {"bare name of the planted file, nothing beside", WideToAnsi(GetPlatformExeName()), false, false,
       Decided::kHeldBefore},
      {"dot folder", ".\\" + WideToAnsi(GetPlatformExeName()), false, false, Decided::kHeldBefore},
      {"root of the current drive", WideToAnsi(pinned.substr(2)), false, false, Decided::kHeldBefore},
      {"drive-relative", WideToAnsi(pinned.substr(0, 2) + GetPlatformExeName()), false, false, Decided::kHeldBefore},
      {"wildcard matching the pinned file", WideToAnsi(scratch.dir() + L"pinned\\KivPlatfor?.exe"), false, false,
       Decided::kHeldBefore},
      {"NUL after the pinned path", WideToAnsi(pinned) + std::string(1, '\0') + "junk", false, false,
       Decided::kHeldBefore},
      {"dot-dot, doubled separator and trailing dot",
       WideToAnsi(scratch.dir() + L"pinned\\sub\\..\\\\" + GetPlatformExeName() + L"."), false, true,
       Decided::kPinned},
      {"long-path prefix", WideToAnsi(L"\\\\?\\" + pinned), false, true, Decided::kPinned},
      {"missing file, unnormalised: kept in full normal form",
       WideToAnsi(scratch.dir() + L"pinned\\..\\gone\\.\\" + GetPlatformExeName()), false, false,
       Decided::kGoneFullForm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.WriteFile(fs::path(L"app") / GetUseKivFileName(), Bytes(EncodeUseKivFile(c.stored)));
    std::error_code ec;
    // All rows share one directory, so a copy left by an earlier row has to go before this row
    // sets up its own.
    fs::remove(beside, ec);
    if (c.besideExe) scratch.WriteFile(fs::path(L"app") / GetPlatformExeName(), "beside");
    LocationInputs inputs;
    inputs.moduleFullPath = scratch.dir() + L"app\\kivclient.dll";
    inputs.historyFilePath = GetKivInstallHistoryFilePath(scratch.dir() + L"no-history\\");
    LocationTrace trace;
    inputs.trace = &trace;

    std::wstring platformPath = kHeldBefore;
    EXPECT_EQ(LocatePlatformFor(inputs, platformPath), c.result);
    const std::wstring expected = c.path == Decided::kPinned         ? pinned
                                  : c.path == Decided::kBeside       ? beside
                                  : c.path == Decided::kGoneFullForm ? gone
                                                                     : std::wstring(kHeldBefore);
    EXPECT_EQ(platformPath, expected);
    // True as soon as the stored path has an acceptable form, whether or not its file exists.
    EXPECT_EQ(trace.storedPathQualified, c.path == Decided::kPinned || c.path == Decided::kGoneFullForm);
  }
}

std::string Narrow(const std::wstring& text) { return WideToAnsi(text); }

// The decision's report as the trace and kivctl explain write it, and
// explain's closing advice in *advice when asked; under the caller's hold of
// the installation mutex when given, else under its own.
std::wstring ReportOf(LocationInputs inputs, bool& decided, std::wstring& platformPath,
                      std::wstring* advice = nullptr, const InstallationLock* held = nullptr) {
  LocationReport report;
  // Filled only if the caller brought no lock. It is declared outside the condition so that held
  // stays valid until the end of the function.
  std::optional<InstallationLock> own;
  if (held == nullptr) held = &own.emplace();
  decided = DecideReported(*held, inputs, report);
  // Overwrites the caller's path even when nothing was decided, unlike DecidePlatformPathFor.
  platformPath = report.platformPath;
  std::wstring text;
  AppendLocationReport(report, text);
  if (advice != nullptr) AppendLocationAdvice(report, *advice);
  return text;
}

// A use-Kiv file or an install history that an installer holds without
// sharing is waited for; one released within the wait is used as if it had
// never been held, one held for longer counts as absent and the report says
// it was in use.
TEST(PlatformLocationTest, DataFilesInUseAreWaitedForThenReportedInUse) {
  enum class Held { kUseKivFile, kHistory };
  struct Case {
    const char* name;
    Held held;
    // Set against a wait of 2000 ms: 500 falls inside it, kHeldForGood does not end in time.
    DWORD releaseAfterMs;
    Expected expectedPath;
    const wchar_t* reportLine;
    const wchar_t* advice;  // the start of explain's closing line; empty: none
  };
  // The wait appears as a number in the expected lines, so a change to it has to be made here as
  // well.
  const Case cases[] = {
      {"use-Kiv file released after 500 ms", Held::kUseKivFile, 500, Expected::kPinned, L"stored path", L""},
      {"use-Kiv file held past the wait", Held::kUseKivFile, test::kHeldForGood, Expected::kBeside,
       L"   in use by another process for all of 2000 ms, error=32 (ERROR_SHARING_VIOLATION): treated as absent\n",
       L"to change: the use-Kiv file "},
      {"history released after 500 ms", Held::kHistory, 500, Expected::kInstalled, L": chosen\n", L""},
      {"history held past the wait", Held::kHistory, test::kHeldForGood, Expected::kBeside,
       L"   the history file is in use by another process for all of 2000 ms, error=32 (ERROR_SHARING_VIOLATION): no "
       L"packages are recorded\n",
       L"to change: the install history "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool useKiv = c.held == Held::kUseKivFile;
    // Each file is paired with the choice it alone supports: the use-Kiv file without a package,
    // the history without a use-Kiv file. The copy beside is there to fall back on in both, so the
    // chosen path tells whether the held file was used.
    LocationFixture fixture(false, useKiv ? UseKiv::kStoredExists : UseKiv::kNone, true, nullptr, !useKiv);
    const std::wstring heldPath =
        useKiv ? (fs::path(fixture.inputs().moduleFullPath).parent_path() / GetUseKivFileName()).wstring()
               : fixture.inputs().historyFilePath;
    test::HeldFile installer(heldPath, c.releaseAfterMs);
    bool decided = false;
    std::wstring platformPath;
    // Taken before the clock starts: another test's decision may hold the
    // mutex through a wait of its own.
    const InstallationLock installation;
    ASSERT_TRUE(installation.held());
    const ULONGLONG start = ::GetTickCount64();
    std::wstring advice;
    const std::wstring report = ReportOf(fixture.inputs(), decided, platformPath, &advice, &installation);
    const ULONGLONG took = ::GetTickCount64() - start;
    EXPECT_TRUE(decided);
    EXPECT_EQ(platformPath, fixture.PathFor(c.expectedPath));
    EXPECT_NE(report.find(c.reportLine), std::wstring::npos) << Narrow(report);
    // An empty entry demands that there be no advice at all, where a search for it would match
    // anything.
    if (*c.advice == L'\0') {
      EXPECT_EQ(advice, L"") << Narrow(advice);
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(advice.rfind(c.advice, 0), 0u) << Narrow(advice);
      EXPECT_NE(advice.find(L"held by another program"), std::wstring::npos) << Narrow(advice);
    }
    EXPECT_EQ(report.find(L"the reader kept no records"), std::wstring::npos) << Narrow(report);
    // Leaves room for one wait but not two: with 2000 ms, a second one would bring 4000 against
    // the 3000 allowed.
    EXPECT_LT(took, kFileInUseWaitMs + 1000);
    if (c.releaseAfterMs == test::kHeldForGood) {
      // The lower bound shows that the file was not given up at the first sharing violation.
      EXPECT_GE(took, kFileInUseWaitMs);
    }
  }
}

// Paths the system cannot take are refused by their length, and the report
// gives it; a path of MAX_PATH or more that the system takes is a path like
// any other.
TEST(PlatformLocationTest, PathsTooLongForTheSystemAreReportedByTheirLength) {
  test::ScratchDir scratch("kiv-location-long");
  fs::create_directories(scratch.path() / L"app");
  const std::wstring beside = scratch.dir() + L"app\\" + GetPlatformExeName();
  scratch.WriteFile(fs::path(L"app") / GetPlatformExeName(), "beside");
  // 3 + 40000 + 16 characters make 40019, above what Windows takes for a path (about 32767). The
  // use-Kiv file itself stays under its read limit, so it is the path that is refused and not the
  // file.
  const std::wstring tooLong = L"C:\\" + std::wstring(40000, L'x') + L"\\KivPlatform.exe";
  scratch.WriteFile(fs::path(L"app") / GetUseKivFileName(), Bytes(EncodeUseKivFile(WideToAnsi(tooLong))));

  LocationInputs inputs;
  inputs.moduleFullPath = scratch.dir() + L"app\\kivclient.dll";
  inputs.historyFilePath = GetKivInstallHistoryFilePath(scratch.dir() + L"no-history\\");
  bool decided = false;
  std::wstring platformPath;
  const std::wstring report = ReportOf(inputs, decided, platformPath);
  EXPECT_TRUE(decided);
  EXPECT_EQ(platformPath, beside) << "a path too long is not kept for the session";
  EXPECT_NE(report.find(L" is too long (" + std::to_wstring(tooLong.size()) + L" characters): it counts as missing"),
            std::wstring::npos)
      << Narrow(report.substr(report.size() > 2000 ? report.size() - 2000 : 0));

  // A library so deep that the platform beside it would pass the limit.
  inputs.moduleFullPath = L"C:\\" + std::wstring(kLongestSystemPath - 20, L'y') + L"\\kivclient.dll";
  // With L for kLongestSystemPath, the platform beside has 3 + (L - 20) + 16 = L - 1 characters,
  // and that already counts as too long. The library's own path, ending in a name two letters
  // shorter, has L - 3.
  const std::wstring deepReport = ReportOf(inputs, decided, platformPath);
  EXPECT_FALSE(decided);
  EXPECT_NE(deepReport.find(L"   too long (" + std::to_wstring(kLongestSystemPath - 1) + L" characters): counts as missing\n"),
            std::wstring::npos);
  // The same length is reported a second time, by the step that wants the version of the copy
  // beside.
  EXPECT_NE(deepReport.find(L" is too long (" + std::to_wstring(kLongestSystemPath - 1) +
                            L" characters): no reference version"),
            std::wstring::npos);
}

// Everything needed for a wrong choice is present: the current directory holds an executable and a
// valid use-Kiv file whose pinned path exists. If the library's missing folder were taken as the
// current directory, switch 0 would choose the pinned file and switch 1 the planted one.
TEST(PlatformLocationTest, LibraryWithoutDirectoryFindsNothingInTheCurrentDirectory) {
  test::ScratchDir scratch("kiv-location-cwd");
  scratch.WriteFile(GetPlatformExeName(), "planted");
  scratch.WriteFile(fs::path(L"pinned") / GetPlatformExeName(), "pinned");
  const std::string pinnedAnsi = WideToAnsi((scratch.path() / L"pinned" / GetPlatformExeName()).wstring());
  scratch.WriteFile(GetUseKivFileName(), Bytes(EncodeUseKivFile(pinnedAnsi)));
  test::CurrentDirectoryScope inScratch(scratch.path());

  for (const wchar_t* localPlatformSwitch : {L"0", L"1"}) {
    SCOPED_TRACE(testing::Message() << "switch " << localPlatformSwitch);
    IniDocument settings;
    settings.SetValue(kLocalPlatformSection, kLocalPlatformKey, localPlatformSwitch);
    LocationInputs inputs;
    inputs.moduleFullPath = L"kivclient.dll";
    inputs.settings = &settings;
    inputs.historyFilePath = GetKivInstallHistoryFilePath((scratch.path() / L"no-history").wstring() + L"\\");
    std::wstring platformPath = kHeldBefore;
    EXPECT_FALSE(DecidePlatformPathFor(inputs, platformPath));
    EXPECT_EQ(platformPath, kHeldBefore);
  }
}

}  // namespace
}  // namespace kiv
