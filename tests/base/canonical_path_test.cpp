#include "base/canonical_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/path_form.h"
#include "base/unique_handle.h"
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

// Asked as it is, then in the long-path form, which some systems need for a
// path of MAX_PATH or more characters and others answer unchanged.
std::wstring ShortPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(32768);
  for (const std::wstring& spelling : {path, test::kLongPathPrefix + path}) {
    const DWORD length = ::GetShortPathNameW(spelling.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) continue;
    std::wstring result(buffer.data(), length);
    return result.compare(0, 4, test::kLongPathPrefix) == 0 ? result.substr(4) : result;
  }
  return std::wstring();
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
      {"existing file beyond MAX_PATH", beyondMaxPath, beyondMaxPath},
      {"existing file beyond MAX_PATH, long-path prefix", test::kLongPathPrefix + beyondMaxPath, beyondMaxPath},
      {"empty", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanonicalFilePath(c.path), c.canonical);
  }
}

// The full form and the long form come from calls whose buffer starts at
// MAX_PATH characters and grows to the length they ask for; a real file at
// each length around that size, spelled so that each call has to produce
// the whole path, must come back whole.
TEST(CanonicalPathTest, PathsAroundMaxPathComeBackWhole) {
  test::ScratchDir scratch("kiv-canonical-max");
  const std::wstring dir = LongFolder(scratch.dir());
  const std::wstring name = L"KivPlatform.exe";
  for (size_t length : {MAX_PATH - 1, MAX_PATH, MAX_PATH + 1}) {
    // Long folder names, so that the system gives them short names.
    const std::wstring folder = test::FolderForPathLength(dir + L"Long Folder " + std::to_wstring(length) + L"\\",
                                                          name.size(), length);
    test::CreateFolders(folder);
    const std::wstring file = folder + L"\\" + name;
    ASSERT_EQ(file.size(), length);
    {
      UniqueFileHandle created(::CreateFileW((test::kLongPathPrefix + file).c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(created) << "error " << ::GetLastError();
    }
    const std::wstring shortSpelling = ShortPath(file);
    ASSERT_FALSE(shortSpelling.empty());
    ASSERT_NE(shortSpelling.find(L'~'), std::wstring::npos) << "no short names here: the long form is not asked";
    const size_t cut = folder.rfind(L'\\');
    struct Case {
      const char* name;
      std::wstring spelling;
    };
    const Case cases[] = {
        {"canonical already", file},
        {"dot component: the full form is the whole path", file.substr(0, cut) + L"\\." + file.substr(cut)},
        {"short 8.3 spelling: the long form is the whole path", shortSpelling},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << length << " characters, " << c.name);
      size_t tooLong = 1;
      EXPECT_EQ(CanonicalFilePath(c.spelling, &tooLong), file);
      EXPECT_EQ(tooLong, 0u);
    }
  }
}

// Text beyond the system's limit is never handed to the path calls (a
// 65,539-character path crashes one system's GetLongPathNameW and reads as
// the drive root to another's attribute call) and is told apart from a
// missing file by its length.
TEST(CanonicalPathTest, WhatIsTooLongIsRefusedByItsLength) {
  const std::wstring drive = L"C:\\";
  // A component of 255 characters, the most a file system takes.
  auto pathOf = [&drive](size_t length, wchar_t shortNameMark) {
    std::wstring path = drive;
    while (path.size() < length) path += std::wstring(std::min<size_t>(255, length - path.size()), L'a') + L"\\";
    path.resize(length);
    if (path.back() == L'\\') path.back() = L'b';
    if (shortNameMark != 0) path[4] = shortNameMark;
    return path;
  };
  struct Case {
    const char* name;
    std::wstring path;
    size_t tooLong;
  };
  const Case cases[] = {
      {"the longest the system takes, missing", pathOf(kLongestSystemPath - 4, 0), 0},
      {"one more in its long-path form", pathOf(kLongestSystemPath - 3, 0), kLongestSystemPath - 3},
      {"65,539 characters with a short-name mark", pathOf(65539, L'~'), 65539},
      {"beyond the limit, made shorter by dot-dot", pathOf(kLongestSystemPath, 0) + L"\\..", kLongestSystemPath + 3},
      {"beyond the limit behind the prefix", test::kLongPathPrefix + pathOf(kLongestSystemPath - 3, 0),
       kLongestSystemPath + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t tooLong = 1;
    EXPECT_EQ(CanonicalFilePath(c.path, &tooLong), L"");
    EXPECT_EQ(tooLong, c.tooLong);
    tooLong = 1;
    EXPECT_EQ(FullNormalPath(c.path, &tooLong).empty(), c.tooLong != 0);
    EXPECT_EQ(tooLong, c.tooLong);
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
