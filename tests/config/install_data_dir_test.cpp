/*
 * Checks the string rules behind the install data directory without touching the registry or the
 * disk: composing a folder with the Kiv1 subfolder, trimming a value and choosing a fallback
 * folder. Each function is tested alone on literal text, and the last check chains the fallback
 * into the composition. An empty result from ComposeInstallDataDir means that no directory could
 * be composed.
 */
#include "config/install_data_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(ComposeInstallDataDirTest, SeparatorRuleAndLengthLimit) {
  // A folder of n characters without a closing separator composes to n + 6
  // characters ("\Kiv1\"), one with it to n + 5.
  const std::wstring fitsExactly = L"D:\\" + std::wstring(INSTALL_DATA_DIR_MAX_LENGTH - 6 - 3, L'a');
  // With a limit of 259, fitsExactly has 253 characters and composes to 253 + 6 = 259; one more
  // gives 260 and is refused. A closing separator is reused, so 254 characters ending in one still
  // fit: 254 + 5 = 259.
  const std::wstring oneOver = fitsExactly + L'a';
  const std::wstring fitsExactlyWithSeparator = fitsExactly + L'\\';

  struct Case {
    const char* name;
    std::wstring folder;
    std::wstring expected;
  };
  const Case cases[] = {
      {"no closing separator", L"D:\\Data", L"D:\\Data\\Kiv1\\"},
      {"closing backslash", L"D:\\Data\\", L"D:\\Data\\Kiv1\\"},
      {"closing slash", L"D:/Data/", L"D:/Data/Kiv1\\"},
      {"slash inside, none at the end", L"D:/Data", L"D:/Data\\Kiv1\\"},
      {"drive root", L"C:\\", L"C:\\Kiv1\\"},
      {"exactly 259 characters", fitsExactly, fitsExactly + L"\\Kiv1\\"},
      {"exactly 259 characters with closing separator", fitsExactlyWithSeparator,
       fitsExactlyWithSeparator + L"Kiv1\\"},
      {"260 characters", oneOver, L""},
      {"260 characters with closing separator", oneOver + L'\\', L""},
      {"empty folder", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring dir = ComposeInstallDataDir(c.folder);
    EXPECT_EQ(dir, c.expected);
    EXPECT_LE(dir.size(), INSTALL_DATA_DIR_MAX_LENGTH);
  }
}

// Trimming stops at the first other character from each end, so the space before the final
// backslash stays.
TEST(InstallDataDirCleanUpTest, TrimsOnlyTheGivenCharacterAtBothEnds) {
  struct Case {
    const char* name;
    std::wstring value;
    std::wstring expected;
  };
  const Case cases[] = {
      {"both ends", L"  D:\\Data \\ ", L"D:\\Data \\"},
      {"nothing to trim", L"D:\\Data", L"D:\\Data"},
      {"only spaces", L"   ", L""},
      {"empty", L"", L""},
      {"tabs stay", L"\tD:\\Data\t", L"\tD:\\Data\t"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimChar(c.value, L' '), c.expected) << c.name;
}

// The first three characters, such as "E:\", are kept and the rest is replaced; an empty input
// falls back to drive C.
TEST(InstallDataDirFallbackTest, KeepsTheDriveRootOfTheWindowsDirectory) {
  struct Case {
    const char* name;
    std::wstring windowsDirectory;
    std::wstring expected;
  };
  const Case cases[] = {
      {"usual", L"C:\\windows", L"C:\\ProgramData"},
      {"other drive", L"E:\\WINNT\\system", L"E:\\ProgramData"},
      {"unreadable", L"", L"C:\\ProgramData"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FallbackAppDataFolder(c.windowsDirectory), c.expected);
  }
  EXPECT_EQ(ComposeInstallDataDir(FallbackAppDataFolder(L"C:\\windows")), L"C:\\ProgramData\\Kiv1\\");
}

}  // namespace
}  // namespace kiv
