/*
 * Checks the functions that classify and shorten Windows paths by their form: fully qualified or
 * not, with or without wildcards, with or without the long-path prefix. Each test runs a table of
 * rows through the functions, and SCOPED_TRACE names the row that fails. The answers have to
 * follow from the text, as the tests set up none of the files, drives or servers named.
 */
#include "base/path_form.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

// A path from a data file is looked up only when this says so; every false
// here is a path that Windows would resolve against the current directory or
// the current drive, or that names a device rather than a file.
TEST(PathFormTest, FullyQualifiedMeansADriveRootOrAServerAndShare) {
  struct Case {
    const char* name;
    // A std::wstring and not a pointer, so that a row can carry a NUL inside the path.
    std::wstring path;
    bool qualified;
  };
  // The rows with a NUL give their length, since a string built from the bare literal would stop
  // at the NUL: 6 characters, the NUL and 16 more make 23. A server and share with nothing after
  // them do not qualify, while a drive root does. That is also why the long-path row with srv and
  // x.exe is false: x.exe stands in the place of the share.
  const Case cases[] = {
      {"drive path", L"C:\\Kiv\\KivPlatform.exe", true},
      {"drive path with slashes, lower-case letter", L"c:/Kiv/KivPlatform.exe", true},
      {"drive root", L"C:\\", true},
      {"UNC path", L"\\\\server\\share\\Kiv\\KivPlatform.exe", true},
      {"UNC path with slashes", L"//server/share/KivPlatform.exe", true},
      {"long-path prefix before a drive path", L"\\\\?\\C:\\Kiv\\KivPlatform.exe", true},
      {"long-path prefix before a UNC path", L"\\\\?\\UNC\\server\\share\\KivPlatform.exe", true},
      {"long-path prefix before a short UNC path", L"\\\\?\\UNC\\srv\\share\\x.exe", true},
      {"long-path prefix before a UNC path without share", L"\\\\?\\UNC\\srv\\x.exe", false},
      {"long-path prefix before a UNC server alone", L"\\\\?\\UNC\\srv\\", false},
      {"long-path UNC prefix alone", L"\\\\?\\UNC\\", false},
      {"bare file name", L"KivPlatform.exe", false},
      {"relative folder", L"Kiv\\KivPlatform.exe", false},
      {"dot folder", L".\\KivPlatform.exe", false},
      {"dot-dot folder", L"..\\Kiv\\KivPlatform.exe", false},
      {"root of the current drive", L"\\Kiv\\KivPlatform.exe", false},
      {"drive-relative", L"C:KivPlatform.exe", false},
      {"drive letter alone", L"C:", false},
      {"digit for a drive letter", L"1:\\KivPlatform.exe", false},
      {"space before the drive", L" C:\\KivPlatform.exe", false},
      {"server without share", L"\\\\server\\share", false},
      {"empty share", L"\\\\server\\\\KivPlatform.exe", false},
      {"empty server", L"\\\\\\share\\KivPlatform.exe", false},
      {"device path", L"\\\\.\\C:\\Kiv\\KivPlatform.exe", false},
      {"device path with slashes", L"//./C:/Kiv/KivPlatform.exe", false},
      {"long-path prefix with slashes is a device path", L"//?/C:/Kiv/KivPlatform.exe", false},
      {"long-path prefix before a volume name", L"\\\\?\\Volume{0}\\KivPlatform.exe", false},
      {"long-path prefix before a drive-relative path", L"\\\\?\\C:KivPlatform.exe", false},
      {"long-path prefix alone", L"\\\\?\\", false},
      {"empty", L"", false},
      {"NUL inside", std::wstring(L"C:\\Kiv\0\\KivPlatform.exe", 23), false},
      {"NUL at the end", std::wstring(L"C:\\KivPlatform.exe\0", 19), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsFullyQualifiedPath(c.path), c.qualified);
  }
}

TEST(PathFormTest, WildcardsAnywhereButInTheLongPathPrefix) {
  struct Case {
    const char* name;
    std::wstring path;
    bool wildcard;
    bool qualifiedFile;
  };
  // A file path qualifies only when it is fully qualified and has no wildcard; the last row shows
  // that lacking a wildcard is not enough. The question mark of the long-path prefix does not
  // count, but the star after it does.
  const Case cases[] = {
      {"plain", L"C:\\Kiv\\KivPlatform.exe", false, true},
      {"question mark in the name", L"C:\\Kiv\\KivPlatfor?.exe", true, false},
      {"star in the extension", L"C:\\Kiv\\KivPlatform.ex*", true, false},
      {"star in a folder", L"C:\\*\\KivPlatform.exe", true, false},
      {"long-path prefix", L"\\\\?\\C:\\Kiv\\KivPlatform.exe", false, true},
      {"wildcard after the long-path prefix", L"\\\\?\\C:\\Kiv\\*.exe", true, false},
      {"relative without wildcard", L"KivPlatform.exe", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasWildcard(c.path), c.wildcard);
    EXPECT_EQ(IsFullyQualifiedFilePath(c.path), c.qualifiedFile);
  }
}

TEST(PathFormTest, StripsOnlyTheLongPathPrefix) {
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring stripped;
  };
  // For a UNC path the prefix includes the UNC part, and two backslashes take its place. Cutting
  // only the first four characters would leave UNC\server\share\KivPlatform.exe, which is a
  // relative path.
  const Case cases[] = {
      {"drive path", L"\\\\?\\C:\\Kiv\\KivPlatform.exe", L"C:\\Kiv\\KivPlatform.exe"},
      {"UNC path", L"\\\\?\\UNC\\server\\share\\KivPlatform.exe", L"\\\\server\\share\\KivPlatform.exe"},
      {"short UNC path", L"\\\\?\\UNC\\srv\\share\\x.exe", L"\\\\srv\\share\\x.exe"},
      {"no prefix", L"C:\\Kiv\\KivPlatform.exe", L"C:\\Kiv\\KivPlatform.exe"},
      {"device path stays", L"\\\\.\\C:\\KivPlatform.exe", L"\\\\.\\C:\\KivPlatform.exe"},
      {"UNC path without prefix stays", L"\\\\server\\share\\x", L"\\\\server\\share\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StripLongPathPrefix(c.path), c.stripped);
  }
}

}  // namespace
}  // namespace kiv
