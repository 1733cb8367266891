#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "config/install_data_dir.h"
#include "harness/scratch_dir.h"
#include "support/registry_view_value.h"

namespace kiv {
namespace {

// Sets the application-data registry value for one test, in the view the
// library reads, and puts back whatever both views held (or their absence)
// afterwards.
class InstallDataDirLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(views_.Open()); }
  void TearDown() override { views_.Restore(); }

  void SetValue(const std::wstring& text, DWORD type = REG_SZ) { views_.view32().Set(text, type); }
  void DeleteValue() { views_.view32().Delete(); }

  static std::wstring ExpectedFallback() {
    wchar_t windowsDir[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryW(windowsDir, MAX_PATH);
    EXPECT_GT(length, 3u);
    return std::wstring(windowsDir, 3) + L"ProgramData\\Kiv1\\";
  }

  // scratch's directory without its closing separator.
  static std::wstring Folder(const test::ScratchDir& scratch) {
    std::wstring dir = scratch.dir();
    dir.pop_back();
    return dir;
  }

  test::BothRegistryViews views_;
};

TEST_F(InstallDataDirLookupTest, UsesAnExistingRegistryFolder) {
  test::ScratchDir scratch("kiv-appdata");
  const std::wstring folder = Folder(scratch);
  struct Case {
    const char* name;
    std::wstring value;
    DWORD type;
    std::wstring expected;
  };
  const Case cases[] = {
      {"no closing separator", folder, REG_SZ, folder + L"\\Kiv1\\"},
      {"closing backslash", folder + L"\\", REG_SZ, folder + L"\\Kiv1\\"},
      {"closing slash", folder + L"/", REG_SZ, folder + L"/Kiv1\\"},
      {"spaces around", L"   " + folder + L"  ", REG_SZ, folder + L"\\Kiv1\\"},
      {"expandable string type", folder, REG_EXPAND_SZ, folder + L"\\Kiv1\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetValue(c.value, c.type);
    EXPECT_EQ(GetKivInstallDstDir(), c.expected);
  }
}

TEST_F(InstallDataDirLookupTest, FallsBackWhenTheRegistryGivesNoUsableFolder) {
  test::ScratchDir scratch("kiv-appdata");
  const std::wstring folder = Folder(scratch);
  const std::wstring file = scratch.WriteFile("not-a-folder", "x").wstring();
  // "\." steps keep naming the scratch folder while making the value long.
  std::wstring tooLongForTheBuffer = folder;
  while (tooLongForTheBuffer.size() < MAX_PATH + 10) tooLongForTheBuffer += L"\\.";

  struct Case {
    const char* name;
    std::wstring value;  // empty with deleteValue
    DWORD type;
    bool deleteValue;
  };
  const Case cases[] = {
      {"value missing", L"", REG_SZ, true},
      {"empty value", L"", REG_SZ, false},
      {"only spaces", L"    ", REG_SZ, false},
      {"folder does not exist", folder + L"\\missing", REG_SZ, false},
      {"names a file", file, REG_SZ, false},
      {"not a string", folder, REG_MULTI_SZ, false},
      {"longer than the buffer", tooLongForTheBuffer, REG_SZ, false},
  };
  const std::wstring fallback = ExpectedFallback();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.deleteValue) {
      DeleteValue();
    } else {
      SetValue(c.value, c.type);
    }
    EXPECT_EQ(GetKivInstallDstDir(), fallback);
  }
}

// The composed directory must fit in MAX_PATH characters with its
// terminator; a folder too long for that is unusable, not cut short.
TEST_F(InstallDataDirLookupTest, RegistryFolderTooLongForTheDirectoryFallsBack) {
  test::ScratchDir scratch("kiv-appdata");
  std::filesystem::create_directory(scratch.path() / "a");
  std::filesystem::create_directory(scratch.path() / "ab");
  const std::wstring base = Folder(scratch);

  // A folder of exactly length characters that names an existing directory:
  // "\a" or "\ab" to set the parity, then "\." steps.
  auto folderOfLength = [&base](size_t length) {
    std::wstring folder = base + (((length - base.size()) % 2 == 0) ? L"\\a" : L"\\ab");
    while (folder.size() < length) folder += L"\\.";
    return folder;
  };
  const size_t longestFitting = INSTALL_DATA_DIR_MAX_LENGTH - std::wstring(L"\\Kiv1\\").size();
  const std::wstring fits = folderOfLength(longestFitting);
  const std::wstring oneOver = folderOfLength(longestFitting + 1);
  ASSERT_EQ(fits.size(), longestFitting);
  ASSERT_EQ(oneOver.size(), longestFitting + 1);

  SetValue(fits);
  const std::wstring dir = GetKivInstallDstDir();
  EXPECT_EQ(dir, fits + L"\\Kiv1\\");
  EXPECT_EQ(dir.size(), INSTALL_DATA_DIR_MAX_LENGTH);

  SetValue(oneOver);
  EXPECT_EQ(GetKivInstallDstDir(), ExpectedFallback());
}

// With the two views set differently, a 64-bit reader of its own view would
// find another install history than the 32-bit clients and installers, and
// start a second platform.
TEST_F(InstallDataDirLookupTest, ReadsThe32BitViewWhateverTheOtherViewHolds) {
  if (!test::RegistryHasTwoViews()) GTEST_SKIP() << "32-bit Windows: the registry has one view";
  test::ScratchDir scratch32("kiv-appdata-view32");
  test::ScratchDir scratch64("kiv-appdata-view64");
  const std::wstring folder32 = Folder(scratch32);
  const std::wstring folder64 = Folder(scratch64);
  struct Case {
    const char* name;
    const wchar_t* value32;  // nullptr: the value is missing in that view
    const wchar_t* value64;
    std::wstring expected;
  };
  const Case cases[] = {
      {"views differ", folder32.c_str(), folder64.c_str(), folder32 + L"\\Kiv1\\"},
      {"only the 32-bit view set", folder32.c_str(), nullptr, folder32 + L"\\Kiv1\\"},
      {"only the 64-bit view set", nullptr, folder64.c_str(), ExpectedFallback()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [view, value] : {std::make_pair(&views_.view32(), c.value32),
                                      std::make_pair(&views_.view64(), c.value64)}) {
      if (value) {
        view->Set(value);
      } else {
        view->Delete();
      }
    }
    EXPECT_EQ(GetKivInstallDstDir(), c.expected);
  }
}

}  // namespace
}  // namespace kiv
