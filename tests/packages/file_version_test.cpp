#include "packages/file_version.h"

#include <gtest/gtest.h>

#include "fixtures/platform_fixtures.h"
#include "harness/scratch_dir.h"

namespace kiv {
namespace {

TEST(GetFileVersionString, ReadsTheFileVersionOfTheFixedInfo) {
  struct Case {
    const char* fixture;
    wchar_t separator;
    std::wstring expected;
  };
  // The fixtures' product version is 9.8.7.6, so a reader of the wrong field
  // fails every case; 4.3.2.1 catches parts taken in the wrong order.
  const Case cases[] = {
      {"1.0.0.0", L'.', L"1.0.0.0"},
      {"2.5.0.0", L'.', L"2.5.0.0"},
      {"4.3.2.1", L'.', L"4.3.2.1"},
      {"4.3.2.1", L',', L"4,3,2,1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " joined by " << static_cast<char>(c.separator));
    EXPECT_EQ(GetFileVersionString(test::PlatformFixture(c.fixture).wstring(), c.separator), c.expected);
  }
}

TEST(GetFileVersionString, IsEmptyWithoutAVersionResource) {
  test::ScratchDir scratch("kiv-filever");
  struct Case {
    const char* name;
    std::wstring path;
  };
  const Case cases[] = {
      {"executable without a version resource", test::PlatformFixture("unversioned").wstring()},
      {"empty file", scratch.WriteFile("empty.exe", "").wstring()},
      {"text file", scratch.WriteFile("text.exe", "FILEVERSION 1,2,3,4\r\n").wstring()},
      {"missing file", scratch.dir() + L"missing.exe"},
      {"directory", scratch.dir()},
      {"empty path", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetFileVersionString(c.path, L'.'), L"");
  }
}

}  // namespace
}  // namespace kiv
