// The selection when the installation mutex cannot be held: a history that
// an installer may be rewriting is not read, and nothing is chosen, so the
// library falls back to the copy beside it. The name taken is the
// machine's, so this program runs alone.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "base/unique_handle.h"
#include "config/fixed_names.h"
#include "fixtures/platform_fixtures.h"
#include "harness/scratch_dir.h"
#include "packages/install_history.h"
#include "packages/package_selection.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

TEST(SelectInstalledPlatform, ChoosesNothingWhileTheInstallationMutexCannotBeHeld) {
  // app\kivclient.dll with an older copy beside it, and a newer package.
  test::ScratchDir scratch("kiv-select-lock");
  scratch.WriteFile("app/kivclient.dll", "library");
  const std::wstring besideExe = scratch.dir() + L"app\\" + GetPlatformExeName();
  const std::wstring packageExe = scratch.dir() + L"pkg\\" + GetPlatformExeName();
  fs::copy_file(test::PlatformFixture("1.0.0.0"), besideExe);
  fs::create_directories(fs::path(packageExe).parent_path());
  fs::copy_file(test::PlatformFixture("2.0.0.0"), packageExe);
  const std::wstring packageDir = scratch.dir() + L"pkg\\";
  const std::vector<uint8_t> history =
      EncodeInstallHistory({{std::string(packageDir.begin(), packageDir.end()) + "KivPlatform.exe", "2.0.0.0", 0, {}}});
  const fs::path historyFile = scratch.WriteFile("KivInstallHistory.dat", std::string(history.begin(), history.end()));
  const std::wstring modulePath = scratch.dir() + L"app\\kivclient.dll";

  struct Case {
    const char* name;
    bool nameTaken;
    bool chosen;
  };
  for (const Case& c : {Case{"mutex name free", false, true}, Case{"name taken by an event", true, false},
                        Case{"name free again", false, true}}) {
    SCOPED_TRACE(c.name);
    UniqueHandle squatter;
    if (c.nameTaken) {
      squatter.reset(::CreateEventW(nullptr, TRUE, FALSE, GetRegMutexName().c_str()));
      ASSERT_TRUE(squatter) << "the installation mutex exists: another holder runs";
    }
    std::wstring platformPath = L"untouched";
    EXPECT_EQ(SelectInstalledPlatformFor(modulePath, historyFile.wstring(), platformPath), c.chosen);
    if (c.chosen) {
      EXPECT_TRUE(fs::equivalent(platformPath, packageExe));
    } else {
      EXPECT_EQ(platformPath, L"untouched");
    }
  }
}

}  // namespace
}  // namespace kiv
