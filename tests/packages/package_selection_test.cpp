#include "packages/package_selection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/canonical_path.h"
#include "base/normalize_path.h"
#include "base/unique_handle.h"
#include "config/fixed_names.h"
#include "config/installation_lock.h"
#include "fixtures/platform_fixtures.h"
#include "harness/scratch_dir.h"
#include "packages/install_history.h"
#include "packages/file_version.h"
#include "packages/install_history_file.h"
#include "selection_model.h"
#include "support/component_files.h"
#include "support/held_file.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

const std::wstring kUntouched = L"untouched";

// The 8.3 short spelling of an existing path; empty when the call fails.
std::wstring ShortPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = ::GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  return length == 0 || length >= buffer.size() ? std::wstring() : std::wstring(buffer.data(), length);
}

// The machine the library's own selection asks.
class FileSystemMachine final : public ChoiceMachine {
 public:
  std::wstring CanonicalFile(const std::wstring& path) const override { return CanonicalFilePath(path); }
  std::wstring FileVersion(const std::wstring& path) const override { return GetFileVersionString(path, L'.'); }
};

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// History texts are ANSI; the scratch folder is ASCII under Wine, and the
// fixture layouts keep it that way.
std::string Narrow(const std::wstring& path) {
  std::string text;
  for (wchar_t c : path) {
    if (c >= 0x80) throw std::runtime_error("fixture path is not ASCII");
    text += static_cast<char>(c);
  }
  return text;
}

// One scratch machine:
//   app\kivclient.dll             the library (any content)
//   app\KivPlatform.exe           the copy beside it, when placed
//   app\KivHux.dll ...            its component files (empty)
//   <package>\KivPlatform.exe     installed packages
//   history\KivInstallHistory.dat the install history
class PackageLayout {
 public:
  PackageLayout() : scratch_("kiv-select") { scratch_.WriteFile("app/kivclient.dll", "library"); }

  std::wstring ModulePath() const { return scratch_.dir() + L"app\\kivclient.dll"; }
  std::wstring BesideExe() const { return scratch_.dir() + L"app\\" + GetPlatformExeName(); }
  std::wstring PackageExe(const std::string& name) const {
    return scratch_.dir() + Widen(name) + L"\\" + GetPlatformExeName();
  }
  std::wstring HistoryPath() const { return scratch_.dir() + L"history\\" + kInstallHistoryFileName; }
  // The map key under which the history reader stores a package.
  std::wstring PackageKey(const std::string& name) const { return NormalizePath(PackageExe(name)); }

  void PlaceComponents(uint32_t mask) const {
    for (const test::ComponentFile& c : test::kComponentFiles) {
      if (mask & c.bit) scratch_.WriteFile(fs::path(L"app") / c.fileName, "");
    }
  }
  // fixture: a built version, or "unversioned".
  void PlaceBesideCopy(const std::string& fixture) const { CopyFixture(fixture, BesideExe()); }
  void InstallPackage(const std::string& name, const std::string& version) const {
    CopyFixture(version, PackageExe(name));
  }
  void WriteHistory(const std::vector<HistoryRecord>& records) const {
    const std::vector<uint8_t> bytes = EncodeInstallHistory(records);
    scratch_.WriteFile("history/" + Narrow(kInstallHistoryFileName), std::string(bytes.begin(), bytes.end()));
  }

 private:
  static void CopyFixture(const std::string& fixture, const std::wstring& destination) {
    fs::create_directories(fs::path(destination).parent_path());
    fs::copy_file(test::PlatformFixture(fixture), destination, fs::copy_options::overwrite_existing);
  }

  test::ScratchDir scratch_;
};

struct Package {
  std::string name;
  std::string version;  // in the history, and the fixture installed
  uint32_t mask;
  bool listsBesideCopyAsSource = false;
};

struct SelectionCase {
  const char* name;
  const char* besideCopy;  // fixture version, "unversioned", or nullptr for none
  uint32_t besideComponents;
  std::vector<Package> packages;  // in history order
  bool writeHistory;
  // Deleted after the history was read, before the choice; the case then
  // runs the choice over the records read (the part that runs after the
  // read).
  std::vector<std::string> deleteAfterRead;  // package names, or "app" for the copy beside
  const char* expected;                      // package name, or nullptr for false
};

TEST(SelectInstalledPlatform, ChoosesFromInstalledPackagesOnDisk) {
  const SelectionCase cases[] = {
      {"newest qualifying package wins", "1.0.0.0", 0x3,
       {{"pkgA", "2.0.0.0", 0x3}, {"pkgB", "3.0.0.0", 0x3}, {"pkgC", "2.5.0.0", 0x3}}, true, {}, "pkgB"},
      {"a missing component disqualifies however new", "1.0.0.0", 0x3,
       {{"pkgA", "2.0.0.0", 0x3}, {"pkgB", "3.0.0.0", 0x1}}, true, {}, "pkgA"},
      {"more components than beside the library pass", "1.0.0.0", 0x4,
       {{"pkgA", "2.0.0.0", 0x4}, {"pkgB", "2.5.0.0", 0xF}}, true, {}, "pkgB"},
      {"no component files beside the library: any package passes", "1.0.0.0", 0x0,
       {{"pkgA", "2.5.0.0", 0x0}, {"pkgB", "2.0.0.0", 0x2}}, true, {}, "pkgA"},
      {"equal versions keep the first key, not the first record", "1.0.0.0", 0x0,
       {{"pkgB", "2.5.0.0", 0x0}, {"pkgA", "2.5.0.0", 0x0}}, true, {}, "pkgA"},
      {"every package older than the copy beside", "3.0.0.0", 0x0,
       {{"pkgA", "2.0.0.0", 0x0}, {"pkgB", "2.5.0.0", 0x0}}, true, {}, nullptr},
      {"exactly the version beside qualifies", "2.5.0.0", 0x0,
       {{"pkgA", "2.0.0.0", 0x0}, {"pkgB", "2.5.0.0", 0x0}}, true, {}, "pkgB"},
      {"the copy beside outranks the version recorded for it", "3.0.0.0", 0x0,
       {{"pkgA", "2.5.0.0", 0x0, true}}, true, {}, nullptr},
      {"a copy beside without a version admits nothing", "unversioned", 0x0,
       {{"pkgA", "2.0.0.0", 0x0}}, true, {}, nullptr},
      {"no copy beside and not among the sources", nullptr, 0x0,
       {{"pkgA", "2.0.0.0", 0x0}}, true, {}, nullptr},
      {"no history file", "1.0.0.0", 0x0,
       {{"pkgA", "2.0.0.0", 0x0}}, false, {}, nullptr},
      {"best executable deleted after the read: the choice finds it missing and takes the next best", "1.0.0.0",
       0x0, {{"pkgA", "2.0.0.0", 0x0}, {"pkgB", "3.0.0.0", 0x0}}, true, {"pkgB"}, "pkgA"},
      {"copy beside gone: the reference comes from the sources", "2.0.0.0", 0x1,
       {{"pkgA", "2.0.0.0", 0x0, true}, {"pkgB", "1.0.0.0", 0x1}, {"pkgC", "2.5.0.0", 0x1}}, true, {"app"}, "pkgC"},
      {"copy beside gone: older than the recorded reference", "2.0.0.0", 0x1,
       {{"pkgA", "2.0.0.0", 0x0, true}, {"pkgB", "1.0.0.0", 0x1}}, true, {"app"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageLayout layout;
    layout.PlaceComponents(c.besideComponents);
    if (c.besideCopy != nullptr) layout.PlaceBesideCopy(c.besideCopy);
    std::vector<HistoryRecord> records;
    for (const auto& p : c.packages) {
      layout.InstallPackage(p.name, p.version);
      HistoryRecord record{Narrow(layout.PackageExe(p.name)), p.version, p.mask, {}};
      if (p.listsBesideCopyAsSource) record.srcPaths.push_back(Narrow(layout.BesideExe()));
      records.push_back(record);
    }
    if (c.writeHistory) layout.WriteHistory(records);

    std::vector<PendingKivInfo> readRecords;
    if (!c.deleteAfterRead.empty()) {
      readRecords = ReadPendingKivInfo(layout.HistoryPath(), true);
      ASSERT_EQ(readRecords.size(), c.packages.size()) << "every package is read while it exists";
      for (const auto& name : c.deleteAfterRead) {
        ASSERT_TRUE(fs::remove(name == "app" ? layout.BesideExe() : layout.PackageExe(name)));
      }
    }

    // Untraced and traced: a trace makes the choice look up every record,
    // and must not change what it chooses.
    for (const bool traced : {false, true}) {
      SCOPED_TRACE(traced ? "traced" : "untraced");
      SelectionTrace trace;
      SelectionTrace* const traceOrNone = traced ? &trace : nullptr;
      std::wstring platformPath = kUntouched;
      const bool selected =
          c.deleteAfterRead.empty()
              ? SelectInstalledPlatformFor(layout.ModulePath(), layout.HistoryPath(), platformPath, traceOrNone)
              : SelectInstalledPlatformFromRecords(readRecords, layout.ModulePath(),
                                                   CanonicalFilePath(layout.BesideExe()), platformPath, traceOrNone);

      if (c.expected == nullptr) {
        EXPECT_FALSE(selected);
        EXPECT_EQ(platformPath, kUntouched);
      } else {
        EXPECT_TRUE(selected);
        EXPECT_EQ(platformPath, layout.PackageExe(c.expected));
      }
    }
  }
}

// With the copy beside the library present and no trace, the selection
// looks up only the executables its choice reaches; it must choose what the
// traced selection, which looks up every record, and the map-based model
// over the map ReadKivInfoFile reads give.
TEST(SelectInstalledPlatform, LooksUpOnlyWhatTheChoiceReachesAndChoosesAsTheFullRead) {
  // How a record spells its package's executable; each spelling names the
  // same file, so gives the same key.
  enum Spelling {
    kPlain,
    kSlashes,  // '/' in place of each backslash
    kShort,    // the 8.3 short names the system made
  };
  struct Record {
    std::string name;
    std::string version;
    uint32_t mask;
    Spelling spelling;
  };
  struct Case {
    const char* name;
    std::vector<std::string> installed;
    std::vector<Record> records;  // in history order
    const char* expected;
  };
  const std::string longName = "Package Long Name";
  const Case cases[] = {
      {"the newest record's executable is missing: the next best", {"pkgA"},
       {{"pkgA", "2.0.0.0", 0x1, kPlain}, {"pkgB", "3.0.0.0", 0x1, kPlain}}, "pkgA"},
      {"a later record of the same executable replaces a qualifying one", {"pkgA", "pkgB"},
       {{"pkgA", "3.0.0.0", 0x1, kPlain}, {"pkgA", "2.0.0.0", 0x0, kSlashes}, {"pkgB", "2.5.0.0", 0x1, kPlain}},
       "pkgB"},
      {"a later record in short names replaces the long-spelled one", {longName, "pkgB"},
       {{longName, "3.0.0.0", 0x1, kPlain}, {longName, "2.0.0.0", 0x0, kShort}, {"pkgB", "2.5.0.0", 0x1, kPlain}},
       "pkgB"},
      {"a record in short names is chosen by its long spelling", {longName, "pkgB"},
       {{longName, "3.0.0.0", 0x1, kShort}, {"pkgB", "2.5.0.0", 0x1, kPlain}}, longName.c_str()},
      {"a replaced newer record does not keep a later key ahead of an equal first key", {"pkgA", "pkgB"},
       {{"pkgB", "3.0.0.0", 0x1, kPlain}, {"pkgB", "2.5.0.0", 0x1, kSlashes}, {"pkgA", "2.5.0.0", 0x1, kPlain}},
       "pkgA"},
      {"a later key that falls back to the best version does not displace the first key", {"pkgA", "pkgB"},
       {{"pkgA", "3.0.0.0", 0x1, kPlain},
        {"pkgB", "2.5.0.0", 0x1, kPlain},
        {"pkgA", "2.0.0.0", 0x1, kSlashes},
        {"pkgB", "2.0.0.0", 0x1, kSlashes}},
       "pkgA"},
      {"nothing qualifies", {"pkgA"}, {{"pkgA", "3.0.0.0", 0x0, kPlain}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageLayout layout;
    layout.PlaceComponents(0x1);
    layout.PlaceBesideCopy("1.0.0.0");
    for (const std::string& name : c.installed) layout.InstallPackage(name, "2.0.0.0");
    std::vector<HistoryRecord> records;
    for (const Record& r : c.records) {
      std::wstring path = layout.PackageExe(r.name);
      if (r.spelling == kSlashes) std::replace(path.begin(), path.end(), L'\\', L'/');
      if (r.spelling == kShort) {
        path = ShortPath(path);
        ASSERT_NE(path.find(L'~'), std::wstring::npos) << "the system made no short name for " << r.name;
      }
      records.push_back({Narrow(path), r.version, r.mask, {}});
    }
    layout.WriteHistory(records);

    std::wstring lookedUpOnly = kUntouched;
    std::wstring fullRead = kUntouched;
    SelectionTrace trace;
    const bool chose = SelectInstalledPlatformFor(layout.ModulePath(), layout.HistoryPath(), lookedUpOnly);
    EXPECT_EQ(SelectInstalledPlatformFor(layout.ModulePath(), layout.HistoryPath(), fullRead, &trace), chose);
    EXPECT_EQ(lookedUpOnly, fullRead);

    KivInfoMap kivMap;
    ReadKivInfoFile(kivMap, layout.HistoryPath());
    ChoiceInputs inputs;
    inputs.moduleMask = 0x1;
    inputs.besideExePath = layout.BesideExe();
    inputs.besideExeExists = true;
    std::wstring modelPath = kUntouched;
    EXPECT_EQ(model::SelectFromMap(kivMap, inputs, FileSystemMachine(), modelPath), chose) << "model";
    EXPECT_EQ(modelPath, lookedUpOnly) << "model";

    EXPECT_EQ(chose, c.expected != nullptr);
    EXPECT_EQ(lookedUpOnly, c.expected != nullptr ? layout.PackageExe(c.expected) : kUntouched);
  }
}

TEST(SelectInstalledPlatform, TraceShowsTheInputsAndTheChoice) {
  PackageLayout layout;
  layout.PlaceComponents(COMPONENT_HUX | COMPONENT_OLMY);
  layout.PlaceBesideCopy("2.0.0.0");
  layout.InstallPackage("pkgA", "2.5.0.0");
  layout.InstallPackage("pkgB", "3.0.0.0");
  layout.WriteHistory({{Narrow(layout.PackageExe("pkgA")), "2.5.0.0", 0x5, {}},
                       {Narrow(layout.PackageExe("pkgB")), "3.0.0.0", 0x1, {}}});

  SelectionTrace trace;
  std::wstring platformPath;
  ASSERT_TRUE(SelectInstalledPlatformFor(layout.ModulePath(), layout.HistoryPath(), platformPath, &trace));
  EXPECT_EQ(platformPath, layout.PackageExe("pkgA"));
  EXPECT_EQ(trace.historyFilePath, layout.HistoryPath());
  EXPECT_EQ(trace.besideExePath, layout.BesideExe());
  EXPECT_TRUE(trace.besideExeExists);
  EXPECT_FALSE(trace.referenceFromSources);
  EXPECT_EQ(trace.referenceVersion, L"2.0.0.0");
  EXPECT_EQ(trace.moduleMask, COMPONENT_HUX | COMPONENT_OLMY);
  ASSERT_EQ(trace.records.size(), 2u);
  EXPECT_TRUE(trace.records[0].qualifies);
  EXPECT_FALSE(trace.records[1].componentsCovered);
  EXPECT_EQ(trace.chosenKey, layout.PackageKey("pkgA"));
}

// How the history read ended reaches the trace whether or not the copy
// beside the library exists (records read without or with sources), and the
// traced and untraced selections choose alike from what that read gave: a
// history held past the wait holds no packages.
TEST(SelectInstalledPlatform, TraceTellsHowReadingTheHistoryEnded) {
  enum class History { kWritten, kMissing, kHeldForGood };
  struct Case {
    const char* name;
    History history;
    FileReadState state;
    uint32_t error;
  };
  const Case cases[] = {
      {"read", History::kWritten, FileReadState::kRead, 0},
      {"missing", History::kMissing, FileReadState::kMissing, 0},
      {"held past the wait", History::kHeldForGood, FileReadState::kInUse, ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    for (const bool besideCopy : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (besideCopy ? ", copy beside" : ", no copy beside"));
      PackageLayout layout;
      if (besideCopy) layout.PlaceBesideCopy("2.0.0.0");
      layout.InstallPackage("pkgA", "2.5.0.0");
      if (c.history != History::kMissing) {
        layout.WriteHistory({{Narrow(layout.PackageExe("pkgA")), "2.5.0.0", 0x1,
                              {Narrow(layout.BesideExe())}}});
      }
      std::unique_ptr<test::HeldFile> installer;
      if (c.history == History::kHeldForGood) installer = std::make_unique<test::HeldFile>(layout.HistoryPath());
      // The source names a copy that is missing, so it is no reference: only
      // the copy beside the library makes pkgA qualify.
      const bool chosen = c.history == History::kWritten && besideCopy;

      SelectionTrace trace;
      trace.historyRead = {FileReadState::kCannotOpen, 5};
      std::wstring traced = kUntouched;
      EXPECT_EQ(SelectInstalledPlatformFor(layout.ModulePath(), layout.HistoryPath(), traced, &trace), chosen);
      EXPECT_EQ(trace.historyRead.state, c.state);
      EXPECT_EQ(trace.historyRead.error, c.error);
      EXPECT_EQ(trace.besideExeTooLong, 0u);
      std::wstring untraced = kUntouched;
      EXPECT_EQ(SelectInstalledPlatformFor(layout.ModulePath(), layout.HistoryPath(), untraced), chosen);
      EXPECT_EQ(untraced, traced);
      EXPECT_EQ(traced, chosen ? layout.PackageExe("pkgA") : kUntouched);
    }
  }
}

// The selection waits for whoever holds the installation mutex and sees what
// the holder changed. The holder installs the newer package only after the
// selection has been started and has not finished; a selection that skipped
// the mutex would finish early or miss the package.
TEST(SelectInstalledPlatform, WaitsForTheInstallationMutex) {
  PackageLayout layout;
  layout.PlaceBesideCopy("1.0.0.0");
  layout.InstallPackage("pkgA", "2.0.0.0");
  layout.WriteHistory({{Narrow(layout.PackageExe("pkgA")), "2.0.0.0", 0x0, {}},
                       {Narrow(layout.PackageExe("pkgB")), "3.0.0.0", 0x0, {}}});

  UniqueHandle selectionDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(selectionDone);

  const fs::path newerPackage = test::PlatformFixture("3.0.0.0");
  bool selected = false;
  std::wstring platformPath = kUntouched;
  std::thread selection;
  {
    InstallationLock installation;
    ASSERT_TRUE(installation.exists());
    selection = std::thread([&] {
      selected = SelectInstalledPlatformFor(layout.ModulePath(), layout.HistoryPath(), platformPath);
      ::SetEvent(selectionDone.get());
    });
    // Correct code is blocked for as long as the mutex is held, so this
    // wait always times out for it; the time only bounds how long a
    // selection that ignores the mutex gets to finish.
    EXPECT_EQ(::WaitForSingleObject(selectionDone.get(), 500), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the selection finished while the installation mutex was held";
    std::error_code error;
    fs::create_directories(fs::path(layout.PackageExe("pkgB")).parent_path(), error);
    fs::copy_file(newerPackage, layout.PackageExe("pkgB"), error);
    EXPECT_FALSE(error) << error.message();
  }
  selection.join();
  EXPECT_TRUE(selected);
  EXPECT_EQ(platformPath, layout.PackageExe("pkgB"));
}

// The platform is started by what the record spells, made canonical: the
// case-folded key could name another file on a case-sensitive folder, and an
// unnormalised spelling would give the platform other names than the
// library's. Sources are compared in canonical form too.
TEST(SelectInstalledPlatform, HandsBackTheRecordedSpellingInCanonicalForm) {
  auto unnormalised = [](const std::wstring& path) {
    const size_t name = path.find_last_of(L'\\');
    return path.substr(0, name) + L"\\sub\\..\\.\\" + path.substr(name + 1) + L".";
  };
  PackageLayout layout;
  layout.PlaceBesideCopy("2.0.0.0");
  layout.InstallPackage("PkgMixed", "2.5.0.0");
  layout.WriteHistory({{Narrow(unnormalised(layout.PackageExe("PkgMixed"))), "2.5.0.0", 0x0,
                        {Narrow(unnormalised(layout.BesideExe()))}}});
  const std::vector<PendingKivInfo> records = ReadPendingKivInfo(layout.HistoryPath(), true);
  ASSERT_TRUE(fs::remove(layout.BesideExe()));

  SelectionTrace trace;
  std::wstring platformPath = kUntouched;
  EXPECT_TRUE(SelectInstalledPlatformFromRecords(records, layout.ModulePath(), CanonicalFilePath(layout.BesideExe()),
                                                 platformPath, &trace));
  EXPECT_EQ(platformPath, layout.PackageExe("PkgMixed"));
  EXPECT_EQ(trace.chosenKey, layout.PackageKey("PkgMixed"));
  EXPECT_TRUE(trace.referenceFromSources) << "the unnormalised source names the copy beside the library";
  EXPECT_EQ(trace.referenceVersion, L"2.5.0.0");
}

}  // namespace
}  // namespace kiv
