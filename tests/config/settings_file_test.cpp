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

struct LoadCase {
  const char* name;
  std::filesystem::path relativePath;  // below the scratch directory; empty: no file written
  std::string bytes;
  std::filesystem::path loadPath;      // below the scratch directory
  bool expectedOpened;
  std::wstring expectedValue;          // of [Platform] UseLocalPlatform, L"-" when absent
};

TEST(IniDocumentFileTest, LoadReadsTheFileAndFailsOnlyWhenItCannotBeOpened) {
  test::ScratchDir scratch("kiv-ini");
  const std::wstring text = L"[Platform]\r\nUseLocalPlatform=3\r\n";
  const std::filesystem::path nonAnsi = std::filesystem::path(kNonAnsiFolder) / L"KivClient.ini";
  ASSERT_NE(AnsiToWide(WideToAnsi(kNonAnsiFolder)), kNonAnsiFolder) << "the folder name must be outside the ANSI code page";

  const LoadCase cases[] = {
      {"missing file", {}, {}, L"absent.ini", false, L"-"},
      {"a directory", L"dir/placeholder", "", L"dir", false, L"-"},
      {"empty file", L"empty.ini", "", L"empty.ini", true, L"-"},
      {"with byte order mark", L"bom.ini", Utf16LeFile(text, true), L"bom.ini", true, L"3"},
      {"without byte order mark", L"plain.ini", Utf16LeFile(text, false), L"plain.ini", true, L"3"},
      {"odd byte count", L"odd.ini", Utf16LeFile(L"[Platform]\nUseLocalPlatform=45", false) + "x", L"odd.ini",
       true, L"45"},
      {"folder outside the ANSI code page", nonAnsi, Utf16LeFile(text, true), nonAnsi, true, L"3"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.relativePath.empty()) scratch.WriteFile(c.relativePath, c.bytes);
    IniDocument doc;
    doc.SetValue(L"Platform", L"UseLocalPlatform", L"held before");
    EXPECT_EQ(doc.Load((scratch.path() / c.loadPath).wstring()), c.expectedOpened);
    EXPECT_EQ(doc.GetString(L"Platform", L"UseLocalPlatform", L"-"), c.expectedValue);
    if (!c.expectedOpened) {
      EXPECT_EQ(doc.Sections().Size(), 0u) << "a failed Load leaves the document empty";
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
    path_ = std::filesystem::path(moduleDir + kSettingsFileName);
    std::filesystem::remove(path_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  void Write(const std::wstring& text) {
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
    SettingsFile settings;
    EXPECT_EQ(settings.Sections().Size(), 0u) << "no file: empty document";
    EXPECT_EQ(settings.GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 0);
  }
  Write(std::wstring(L"[") + kLocalPlatformSection + L"]\r\n" + kLocalPlatformKey + L"=7\r\n");
  SettingsFile settings;
  EXPECT_EQ(settings.GetInt(kLocalPlatformSection, kLocalPlatformKey, 0), 7);
}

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
