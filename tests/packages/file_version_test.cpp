/*
 * Checks GetFileVersionString in three ways: against fixtures with known versions, against inputs
 * that carry no version resource, and against what Windows itself reports for system images. The
 * first two tests walk a table of cases. The third gathers paths and compares each answer with
 * SystemFileVersion, a second reader built on the system's version functions. Both readers give an
 * empty string where there is no version, so such files can be compared like the others.
 */
#include "packages/file_version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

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
  // The text file spells out a version statement as plain text, which must not be taken for a
  // resource. The missing file, the directory and the empty path must give the same empty answer
  // as a file without a version.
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

// What the system's own version query gives: the whole version block, its
// root value.
std::wstring SystemFileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<unsigned char> block(size);
  void* value = nullptr;
  UINT valueSize = 0;
  // The size test comes first, so a size of 0 ends the chain before the empty block is used. The
  // value found points into block, which therefore has to outlive info.
  if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
      !::VerQueryValueW(block.data(), L"\\", &value, &valueSize) || valueSize < sizeof(VS_FIXEDFILEINFO)) {
    return L"";
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  if (info->dwSignature != VS_FFI_SIGNATURE) return L"";
  return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
         std::to_wstring(LOWORD(info->dwFileVersionLS));
}

TEST(GetFileVersionString, AgreesWithTheSystemsVersionQuery) {
  std::vector<std::wstring> paths = {test::PlatformFixture("unversioned").wstring(),
                                     test::PlatformFixture("4.3.2.1").wstring()};
  // Images the system's own tools made, with many sections and resources.
  wchar_t system[MAX_PATH];
  ASSERT_NE(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  for (const wchar_t* name : {L"kernel32.dll", L"ntdll.dll", L"user32.dll", L"version.dll", L"cmd.exe",
                              L"notepad.exe"}) {
    paths.push_back(std::wstring(system) + L"\\" + name);
  }
  int versioned = 0;
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(testing::Message() << std::string(path.begin(), path.end()));
    const std::wstring expected = SystemFileVersion(path);
    if (!expected.empty()) ++versioned;
    EXPECT_EQ(GetFileVersionString(path, L'.'), expected);
  }
  // Two empty answers also agree, so the loop alone could pass without comparing a single version.
  // The unversioned fixture adds nothing to the count, so reaching two takes at least one system
  // image.
  EXPECT_GE(versioned, 2);
}

}  // namespace
}  // namespace kiv
