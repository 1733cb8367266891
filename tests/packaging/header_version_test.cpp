// The version macros of kivclient.h against the project's version and the
// version resource of the shipped DLL, as Windows reads it: a header left
// behind at a release would tell applications compiled against it the
// wrong version.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kivclient.h"

namespace kiv::test {
namespace {

struct Version {
  unsigned major, minor, patch, tweak;
};

std::string Text(const Version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) + "." +
         std::to_string(v.tweak);
}

const Version kHeader = {KIVCLIENT_VERSION_MAJOR, KIVCLIENT_VERSION_MINOR, KIVCLIENT_VERSION_PATCH, 0};

// FILEVERSION and PRODUCTVERSION of file; false when it has no version
// resource.
bool ReadFixedVersions(const wchar_t* file, Version& fileVersion, Version& productVersion) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return false;
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(file, 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || length < sizeof *info ||
      info->dwSignature != 0xFEEF04BD) {
    return false;
  }
  fileVersion = {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                 LOWORD(info->dwFileVersionLS)};
  productVersion = {HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
                    HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS)};
  return true;
}

TEST(HeaderVersion, MacrosAreTheProjectVersion) {
  EXPECT_EQ(Text(kHeader), std::string(KIV_TEST_PROJECT_VERSION) + ".0");
}

TEST(HeaderVersion, MacrosAreTheVersionResourceOfTheDll) {
  Version fileVersion{};
  Version productVersion{};
  ASSERT_TRUE(ReadFixedVersions(KIV_TEST_CLIENT_DLL, fileVersion, productVersion))
      << "no version resource in kivclient.dll (error " << ::GetLastError() << ")";
  EXPECT_EQ(Text(fileVersion), Text(kHeader)) << "FILEVERSION";
  EXPECT_EQ(Text(productVersion), Text(kHeader)) << "PRODUCTVERSION";
}

}  // namespace
}  // namespace kiv::test
