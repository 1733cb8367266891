/*
 * Checks the helpers that split paths, format integers, test for files and report where a module
 * lies. The splitting and formatting tests are plain tables, while the file test works on real
 * files in a scratch folder. The module tests first establish the program's own path, then load
 * copies of a probe DLL from folders of chosen names and lengths and compare what the helpers
 * inside it report with where the copy was put.
 */
#include "base/path_helpers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/module_path.h"
#include "base/unique_handle.h"
#include "harness/scratch_dir.h"
#include "probe_copy.h"

namespace kiv {
namespace {

// Stored before each call, to tell an untouched last-error code from one the
// helper set.
constexpr DWORD kLastErrorSentinel = 0x0BADF00D;

TEST(PathHelpersTest, DirectoryOfAPath) {
  enum Helper { kDirOfPath, kParentDir };
  struct Case {
    const char* name;
    Helper helper;
    const wchar_t* path;
    const wchar_t* expected;
    // Tells two kinds of empty result apart: a path without a usable separator sets
    // PATH_ERROR_NO_SEPARATOR, while a null or empty path leaves the last error alone.
    bool setsNoSeparator;
  };
  const Case cases[] = {
      {"dir of file", kDirOfPath, L"C:\\App\\lib.dll", L"C:\\App\\", false},
      {"dir of mixed separators, backslash last", kDirOfPath, L"C:/App/sub\\lib.dll", L"C:/App/sub\\", false},
      {"dir of mixed separators, slash last", kDirOfPath, L"C:\\App\\sub/lib.dll", L"C:\\App\\sub/", false},
      {"dir of a directory keeps it", kDirOfPath, L"C:\\App\\", L"C:\\App\\", false},
      {"dir of a bare name", kDirOfPath, L"lib.dll", L"", true},
      {"dir of empty", kDirOfPath, L"", L"", false},
      {"dir of null", kDirOfPath, nullptr, L"", false},
      {"parent of file", kParentDir, L"C:\\App\\lib.dll", L"C:\\App\\", false},
      {"parent of directory", kParentDir, L"C:\\App\\sub\\", L"C:\\App\\", false},
      {"parent of directory with slash", kParentDir, L"C:/App/sub/", L"C:/App/", false},
      {"parent drops only one of two separators", kParentDir, L"C:\\App\\sub\\\\", L"C:\\App\\sub\\", false},
      {"parent of drive root", kParentDir, L"C:\\", L"", true},
      {"parent of a single backslash", kParentDir, L"\\", L"", true},
      {"parent of a single slash", kParentDir, L"/", L"", true},
      {"parent of a bare name", kParentDir, L"lib.dll", L"", true},
      {"parent of empty", kParentDir, L"", L"", false},
      {"parent of null", kParentDir, nullptr, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::SetLastError(kLastErrorSentinel);
    const std::wstring result = c.helper == kDirOfPath ? GetDirOfPath(c.path) : GetParentDir(c.path);
    // Read before the expectations, since any system call they make could replace the code.
    const DWORD lastError = ::GetLastError();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(lastError, c.setsNoSeparator ? PATH_ERROR_NO_SEPARATOR : kLastErrorSentinel);
  }
}

TEST(PathHelpersTest, IntToWStringGivesDecimalText) {
  struct Case {
    int32_t value;
    const wchar_t* expected;
  };
  // The smallest value is the delicate one: its magnitude, 2147483648, does not fit in int32_t, so
  // code that negates first would overflow.
  const Case cases[] = {
      {0, L"0"},
      {7, L"7"},
      {-1, L"-1"},
      {std::numeric_limits<int32_t>::max(), L"2147483647"},
      {std::numeric_limits<int32_t>::min(), L"-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IntToWString(c.value), c.expected);
  }
}

TEST(PathHelpersTest, IsExistingFileMeansAFileThatIsNotADirectory) {
  test::ScratchDir scratch("kiv-paths");
  const std::wstring dir = scratch.dir();
  scratch.WriteFile("KivPlatform.exe", "MZ");
  // Leaves only_dirs holding nothing but the folder sub, so the pattern s* in the table can match
  // only a directory.
  scratch.WriteFile("only_dirs\\sub\\keep.txt", "x");
  std::filesystem::create_directories(scratch.path() / "folder");

  struct Case {
    const char* name;
    std::wstring path;
    bool exists;
  };
  const Case cases[] = {
      {"existing file", dir + L"KivPlatform.exe", true},
      {"file in other case", dir + L"kivplatform.EXE", true},
      {"existing directory", dir + L"folder", false},
      {"directory with trailing backslash", dir + L"folder\\", false},
      {"missing file", dir + L"absent.exe", false},
      {"file below a missing folder", dir + L"absent\\KivPlatform.exe", false},
      // A file search would match these; the platform path they came from
      // could then not be started.
      {"wildcard matching a file", dir + L"Kiv*.exe", false},
      {"question mark matching a file", dir + L"KivPlatform.ex?", false},
      {"wildcard matching only a directory", dir + L"only_dirs\\s*", false},
      {"wildcard matching nothing", dir + L"*.dll", false},
      {"long-path prefix", L"\\\\?\\" + dir + L"KivPlatform.exe", true},
      // Tested whole, not up to the NUL.
      {"NUL after an existing file", dir + L"KivPlatform.exe" + std::wstring(1, L'\0') + L"junk", false},
      {"empty", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsExistingFile(c.path), c.exists);
  }
  // The cast settles the argument's type as a wide string pointer, which a bare nullptr would
  // leave open.
  EXPECT_FALSE(IsExistingFile(static_cast<const wchar_t*>(nullptr)));
}

TEST(PathHelpersTest, ModuleOfTheTestProgramIsTheProgram) {
  const std::wstring exePath = GetModulePath(nullptr);
  ASSERT_FALSE(exePath.empty());
  EXPECT_EQ(GetModuleFullPath(), exePath);
  const std::wstring moduleDir = GetModuleDir();
  // Adding 1 keeps the trailing separator in the expected directory.
  EXPECT_EQ(moduleDir, exePath.substr(0, exePath.find_last_of(L"\\/") + 1));
}

// The helpers inside a DLL must name the DLL, wherever it was loaded from,
// and not the program that loaded it, however long its path: the buffer
// starts at MAX_PATH characters and grows, so the lengths around it are
// where a cut name would show.
TEST(PathHelpersTest, ModuleInsideADllIsTheDllsOwnFileAtEveryLength) {
  // Taken before any probe is loaded, for the comparison at the end.
  const std::wstring exePath = GetModulePath(nullptr);
  // Outlives each probe loaded in the loop, so the DLLs are released before their folder goes;
  // Windows does not delete a DLL that is still loaded.
  test::ScratchDir scratch("kiv-probe");
  // The empty wide literal joins with the macro's narrow one and makes the whole literal wide.
  const std::wstring probeName(L"" KIV_MODULE_PROBE_FILE);
  struct Case {
    std::string name;
    std::wstring folder;
  };
  std::vector<Case> cases = {
      {"folder outside the ANSI code page", scratch.dir() + L"probe \u0416\u4E2D"},
      {"folder longer than MAX_PATH", test::FolderLongerThanMaxPath(scratch.dir())},
  };
  // MAX_PATH is 260, so the lengths are 259, 260, 261 and 520. A buffer of 260 characters holds
  // 259 and the NUL; 260 is the first length that does not fit, and 520 does the same to a buffer
  // of twice the size.
  for (size_t length : {MAX_PATH - 1, MAX_PATH, MAX_PATH + 1, 2 * MAX_PATH}) {
    cases.push_back({"path of " + std::to_string(length) + " characters",
                     test::FolderForPathLength(scratch.dir() + std::to_wstring(length), probeName.size(), length)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring copyPath = test::CopyProbeInto(c.folder);
    // From 260 characters on the path and its NUL exceed MAX_PATH, and the load needs the prefix.
    // Shorter paths are loaded as they are.
    const std::wstring loadPath = copyPath.size() >= MAX_PATH ? test::kLongPathPrefix + copyPath : copyPath;
    UniqueModule probe(::LoadLibraryW(loadPath.c_str()));
    ASSERT_TRUE(probe) << "LoadLibraryW failed: " << ::GetLastError();
    const test::ProbeModuleFullPathFunction probeModuleFullPath = test::ProbeFunctionOf(probe.get());
    ASSERT_NE(probeModuleFullPath, nullptr);

    // Windows paths have at most 32767 characters, so this buffer cannot itself cut the answer.
    std::vector<wchar_t> buffer(32768);
    const uint32_t length = probeModuleFullPath(buffer.data(), static_cast<uint32_t>(buffer.size()));
    const std::wstring reported(buffer.data(), length);
    // Compared on its own so that a cut name shows up as two plain numbers.
    EXPECT_EQ(reported.size(), copyPath.size());
    EXPECT_TRUE(test::SamePathIgnoringCase(reported, copyPath))
        << "reported: " << testing::PrintToString(reported) << "\nexpected: " << testing::PrintToString(copyPath);
  }
  EXPECT_EQ(GetModuleFullPath(), exePath) << "the program's own copy of the helpers still names the program";
}

}  // namespace
}  // namespace kiv
