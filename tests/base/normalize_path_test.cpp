#include "base/normalize_path.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

// The history's keys, its sources and the platform's object names all come
// from this form: a change that touched other characters would make the same
// file two keys, or another file the same key.
TEST(NormalizePathTest, FoldsAsciiLettersAndSlashesOnly) {
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring normalized;
  };
  const Case cases[] = {
      {"letters and slashes", L"C:/Program Files/Kiv/KivPlatform.EXE", L"c:\\program files\\kiv\\kivplatform.exe"},
      {"already normal", L"c:\\kiv\\kivplatform.exe", L"c:\\kiv\\kivplatform.exe"},
      {"letters beside the ASCII range stay", L"@AZ[`az{", L"@az[`az{"},
      {"non-ASCII letters keep their case", L"D:\\\u00C4\u0416\u00E4", L"d:\\\u00C4\u0416\u00E4"},
      {"repeated separators and spaces stay", L" //a\\\\B ", L" \\\\a\\\\b "},
      {"empty", L"", L""},
      {"embedded NUL stays", std::wstring(L"A\0B", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizePath(c.path), c.normalized);
  }
}

// The narrow form works byte by byte: ASCII text gives the same characters
// as the wide form, and bytes of 0x80 and above are left as they are.
TEST(NormalizePathTest, NarrowFormAgreesWithTheWideOneOnAscii) {
  const std::string ascii = "C:/Kiv/Sub\\KivPlatform.Exe";
  const std::string narrow = NormalizePath(ascii);
  EXPECT_EQ(std::wstring(narrow.begin(), narrow.end()), NormalizePath(std::wstring(ascii.begin(), ascii.end())));
  EXPECT_EQ(NormalizePath(std::string("\xC4\x83" "A/")), std::string("\xC4\x83" "a\\"));
}

}  // namespace
}  // namespace kiv
