/*
 * Checks settings read from real files: first IniDocument::Load on files in a scratch directory,
 * then SettingsFile and GetSettings on the one file beside the test program. The fixture removes
 * that file before and after each test, but it cannot reset the object GetSettings keeps for the
 * whole process. The test with the held file therefore has to run before anything else in the
 * process has read settings through GetSettings. SettingsFile objects built directly load for
 * themselves and do not have this limit.
 */
#include "config/settings_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/ansi_text.h"
#include "base/path_helpers.h"
#include "config/fixed_names.h"
#include "config/ini_document.h"
#include "harness/scratch_dir.h"
#include "support/held_file.h"

namespace kiv {
namespace {

// Hebrew, Thai and CJK together fit no single ANSI code page.
const wchar_t kNonAnsiFolder[] = L"\u05D0\u0E01\u8A2D";

std::string Utf16LeFile(const std::wstring& text, bool withByteOrderMark) {
  std::string bytes;
  if (withByteOrderMark) bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}

// The state tells how reading the file went, Usable whether its contents count. They differ for
// ANSI text, which is read in full (kRead) and still not usable.
struct LoadCase {
  const char* name;
  std::filesystem::path relativePath;  // below the scratch directory; empty: no file written
  std::string bytes;
  std::filesystem::path loadPath;      // below the scratch directory
  FileReadState expectedState;
  bool expectedUsable;
  std::wstring expectedValue;          // of [Platform] UseLocalPlatform, L"-" when absent
};

TEST(IniDocumentFileTest, LoadReadsUtf16AndUtf8FilesAndTellsWhyAnotherIsNot) {
  test::ScratchDir scratch("kiv-ini");
  const std::wstring text = L"[Platform]\r\nUseLocalPlatform=3\r\n";
  const std::filesystem::path nonAnsi = std::filesystem::path(kNonAnsiFolder) / L"KivClient.ini";
  // If the name survived the trip to ANSI and back, the row with this folder would also pass for
  // code that opens files by ANSI path, and so prove nothing.
  ASSERT_NE(AnsiToWide(WideToAnsi(kNonAnsiFolder)), kNonAnsiFolder) << "the folder name must be outside the ANSI code page";

  using State = FileReadState;
  // The directory row writes a placeholder file only so that "dir" exists as a directory to load.
  // An empty file is usable and merely lacks the key, unlike a missing one. In the odd row the
  // extra "x" is half a unit and must not change 45.
  const LoadCase cases[] = {
      {"missing file", {}, {}, L"absent.ini", State::kMissing, false, L"-"},
      {"a directory", L"dir/placeholder", "", L"dir", State::kCannotOpen, false, L"-"},
      {"empty file", L"empty.ini", "", L"empty.ini", State::kRead, true, L"-"},
      {"with byte order mark", L"bom.ini", Utf16LeFile(text, true), L"bom.ini", State::kRead, true, L"3"},
      {"without byte order mark", L"plain.ini", Utf16LeFile(text, false), L"plain.ini", State::kRead, true, L"3"},
      {"odd byte count", L"odd.ini", Utf16LeFile(L"[Platform]\nUseLocalPlatform=45", false) + "x", L"odd.ini",
       State::kRead, true, L"45"},
      {"folder outside the ANSI code page", nonAnsi, Utf16LeFile(text, true), nonAnsi, State::kRead, true, L"3"},
      {"UTF-8 as Notepad saves it", L"notepad.ini", "\xEF\xBB\xBF[Platform]\r\nUseLocalPlatform = 4\r\n",
       L"notepad.ini", State::kRead, true, L" 4"},
      {"UTF-8 without a mark", L"utf8.ini", "  [ Platform ]\n\tUseLocalPlatform\t=5\n; \xC3\xA9t\xC3\xA9\n",
       L"utf8.ini", State::kRead, true, L"5"},
      {"ANSI text counts as absent", L"ansi.ini", "[Platform]\r\nUseLocalPlatform=6\r\n; \xE9t\xE9\r\n",
       L"ansi.ini", State::kRead, false, L"-"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.relativePath.empty()) scratch.WriteFile(c.relativePath, c.bytes);
    IniDocument doc;
    // A value from before the load must not show through: rows expecting "-" fail if Load leaves
    // it in place.
    doc.SetValue(L"Platform", L"UseLocalPlatform", L"held before");
    const IniLoadResult result = doc.Load((scratch.path() / c.loadPath).wstring());
    EXPECT_EQ(result.file.state, c.expectedState);
    EXPECT_EQ(result.Usable(), c.expectedUsable);
    EXPECT_EQ(doc.GetString(L"Platform", L"UseLocalPlatform", L"-"), c.expectedValue);
    if (!c.expectedUsable) {
      EXPECT_EQ(doc.Sections().Size(), 0u) << "a file that is not read leaves the document empty";
    }
  }
}

// The settings file beside this test program (the module the code is linked
// into), removed again when the test ends.
class SettingsBesideModule : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring moduleDir = GetModuleDir();
    ASSERT_FALSE(moduleDir.empty());
    // The two parts are joined as they are, so GetModuleDir has to return its path with the
    // closing separator.
    path_ = std::filesystem::path(moduleDir + kSettingsFileName);
    std::filesystem::remove(path_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  void Write(const std::wstring& text) {
    // Binary mode is needed: text mode would put a single 0x0D byte before each 0x0A byte and
    // shift the two-byte units that follow.
    std::FILE* file = _wfopen(path_.wstring().c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    const std::string bytes = Utf16LeFile(text, true);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
  }

  std::filesystem::path path_;
};

TEST_F(SettingsBesideModule, ConstructionLoadsTheFileBesideTheModule) {
  {
    // This object ends with its block, before the file is written; the second one below reads the
    // disk afresh in its own constructor.
    SettingsFile settings;
    EXPECT_EQ(settings.Sections().Size(), 0u) << "no file: empty document";
    EXPECT_EQ(settings.GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 0);
  }
  Write(std::wstring(L"[") + kLocalPlatformSection + L"]\r\n" + kLocalPlatformKey + L"=7\r\n");
  SettingsFile settings;
  EXPECT_EQ(settings.GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 7);
}

// An editor or installer holding the file when the first session is built
// must not hide the switch from every later session of the process: a file
// that could not be read is read again by the next GetSettings, while a
// missing one stays missing, as a file read once per process does.
TEST_F(SettingsBesideModule, GetSettingsReadsAFileThatWasInUseAgain) {
  Write(std::wstring(L"[") + kLocalPlatformSection + L"]\n" + kLocalPlatformKey + L"=1\n");
  {
    // Keeps the file in use until the block ends, so the first GetSettings must wait at least
    // kFileInUseWaitMs before it gives up and reports kInUse.
    test::HeldFile editor(path_.wstring());
    const ULONGLONG start = ::GetTickCount64();
    const SettingsFile& held = GetSettings();
    EXPECT_GE(::GetTickCount64() - start, kFileInUseWaitMs);
    EXPECT_EQ(held.LoadResult().file.state, FileReadState::kInUse);
    EXPECT_EQ(held.LoadResult().file.error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(held.ShouldReadAgain());
    EXPECT_EQ(held.GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 0) << "in use counts as absent";
  }
  const SettingsFile& released = GetSettings();
  EXPECT_EQ(released.LoadResult().file.state, FileReadState::kRead);
  EXPECT_FALSE(released.ShouldReadAgain());
  EXPECT_EQ(released.GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 1) << "the next call reads it again";

  // After a successful read the file is no longer consulted, so deleting it leaves the value at 1.
  std::filesystem::remove(path_);
  EXPECT_EQ(GetSettings().GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 1) << "kept once read";
}

// Writes the same value 1 as the test above, so the expectations hold whether this call loads the
// file or finds the settings already loaded. The equal addresses show that references handed out
// earlier still name the current settings.
TEST_F(SettingsBesideModule, GetSettingsLoadsOnceAndKeepsTheValuesForTheProcess) {
  Write(std::wstring(L"[") + kLocalPlatformSection + L"]\n" + kLocalPlatformKey + L"=1\n");
  SettingsFile& first = GetSettings();
  EXPECT_EQ(first.GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 1);

  std::filesystem::remove(path_);
  SettingsFile& later = GetSettings();
  EXPECT_EQ(&later, &first);
  EXPECT_EQ(later.GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 1)
      << "a deleted file does not change the settings already loaded";
}

}  // namespace
}  // namespace kiv
