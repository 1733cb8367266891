#include "base/canonical_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/scratch_dir.h"
#include "support/current_directory.h"
#include "probe_copy.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// The long form of an existing folder, ending with a separator, as the
// system spells it: the scratch folder may lie below a short 8.3 spelling.
std::wstring LongFolder(const std::wstring& folder) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = ::GetLongPathNameW(folder.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return folder;
  std::wstring result(buffer.data(), length);
  if (result.back() != L'\\') result += L'\\';
  return result;
}

std::wstring ShortPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = ::GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  return length == 0 || length >= buffer.size() ? std::wstring() : std::wstring(buffer.data(), length);
}

// Every spelling that names the file gives the one the platform reads back
// as its module path; anything that is not a fully qualified path of one
// existing file gives none, even when the current directory holds a file of
// that name.
TEST(CanonicalPathTest, SpellingsOfOneFileGiveItsCanonicalPath) {
  test::ScratchDir scratch("kiv-canonical");
  scratch.WriteFile(L"Pkg\\KivPlatform.exe", "MZ");
  scratch.WriteFile(L"Long Folder Name\\KivPlatform.exe", "MZ");
  fs::create_directories(scratch.path() / L"Folder");
  const std::wstring dir = LongFolder(scratch.dir());
  const std::wstring file = dir + L"Pkg\\KivPlatform.exe";
  const std::wstring inLongFolder = dir + L"Long Folder Name\\KivPlatform.exe";
  // Without 8.3 names on the volume this is the long spelling again.
  const std::wstring shortSpelling = ShortPath(inLongFolder);
  ASSERT_FALSE(shortSpelling.empty());
  const std::wstring beyondMaxPath = test::CopyProbeInto(test::FolderLongerThanMaxPath(dir));
  test::CurrentDirectoryScope inPkg(scratch.path() / L"Pkg");

  struct Case {
    const char* name;
    std::wstring path;
    std::wstring canonical;
  };
  const Case cases[] = {
      {"canonical already", file, file},
      {"dot-dot component", dir + L"Pkg\\Sub\\..\\KivPlatform.exe", file},
      {"dot component", dir + L"Pkg\\.\\KivPlatform.exe", file},
      {"doubled separators", dir + L"Pkg\\\\KivPlatform.exe", file},
      {"forward slashes", dir + L"Pkg/KivPlatform.exe", file},
      {"trailing dot", file + L".", file},
      {"trailing dots and spaces", file + L" . .", file},
      {"long-path prefix", L"\\\\?\\" + file, file},
      {"short 8.3 folder", shortSpelling, inLongFolder},
      {"missing file", dir + L"Pkg\\Absent.exe", L""},
      {"directory", dir + L"Folder", L""},
      {"directory with separator", dir + L"Folder\\", L""},
      {"bare name of a file in the current directory", L"KivPlatform.exe", L""},
      {"relative path of a file in the current directory", L".\\KivPlatform.exe", L""},
      {"root-relative", file.substr(2), L""},
      {"question mark matching the file", dir + L"Pkg\\KivPlatfor?.exe", L""},
      {"star matching the file", dir + L"Pkg\\*.ex*", L""},
      {"NUL after the file", file + std::wstring(1, L'\0') + L"junk", L""},
      {"device path", L"\\\\.\\" + file, L""},
      {"existing file beyond MAX_PATH", beyondMaxPath, L""},
      {"empty", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanonicalFilePath(c.path), c.canonical);
  }
}

// Tools store a path before its file exists: the same form without the look
// at the file.
TEST(CanonicalPathTest, FullNormalPathNeedsNoFile) {
  test::ScratchDir scratch("kiv-canonical-full");
  const std::wstring dir = LongFolder(scratch.dir());
  test::CurrentDirectoryScope inScratch(scratch.path());
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring full;
  };
  const Case cases[] = {
      {"missing file, unnormalised", dir + L"Gone\\..\\New//KivPlatform.exe.", dir + L"New\\KivPlatform.exe"},
      {"drive root and dot-dot beyond it", L"C:\\..\\Kiv\\.\\KivPlatform.exe", L"C:\\Kiv\\KivPlatform.exe"},
      {"UNC path behind the long-path prefix", L"\\\\?\\UNC\\server\\share\\Kiv\\KivPlatform.exe",
       L"\\\\server\\share\\Kiv\\KivPlatform.exe"},
      {"short UNC path behind the long-path prefix", L"\\\\?\\UNC\\srv\\share\\x.exe", L"\\\\srv\\share\\x.exe"},
      {"UNC path without share behind the long-path prefix", L"\\\\?\\UNC\\srv\\x.exe", L""},
      {"long-path UNC prefix alone", L"\\\\?\\UNC\\", L""},
      {"relative", L"New\\KivPlatform.exe", L""},
      {"drive-relative", L"C:KivPlatform.exe", L""},
      {"wildcard", dir + L"*.exe", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FullNormalPath(c.path), c.full);
  }
}

}  // namespace
}  // namespace kiv
