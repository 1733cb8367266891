#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "config/fixed_names.h"
#include "config/install_data_dir.h"
#include "harness/scratch_dir.h"

namespace kiv {
namespace {

// Sets the machine's application-data registry value for one test and puts
// back whatever was there (or its absence) afterwards.
class InstallDataDirLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY raw = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppDataRegistryKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    key_.reset(raw);
    DWORD size = 0;
    const LONG probed = ::RegQueryValueExW(key_.get(), kAppDataRegistryValue, nullptr, &savedType_, nullptr, &size);
    if (probed == ERROR_SUCCESS) {
      savedData_.resize(size);
      ASSERT_EQ(::RegQueryValueExW(key_.get(), kAppDataRegistryValue, nullptr, &savedType_, savedData_.data(), &size),
                ERROR_SUCCESS);
      savedData_.resize(size);
      hadValue_ = true;
    }
  }

  void TearDown() override {
    if (!key_) return;
    if (hadValue_) {
      EXPECT_EQ(::RegSetValueExW(key_.get(), kAppDataRegistryValue, 0, savedType_, savedData_.data(),
                                 static_cast<DWORD>(savedData_.size())),
                ERROR_SUCCESS);
    } else {
      ::RegDeleteValueW(key_.get(), kAppDataRegistryValue);
    }
  }

  void SetValue(const std::wstring& text, DWORD type = REG_SZ) {
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(::RegSetValueExW(key_.get(), kAppDataRegistryValue, 0, type,
                               reinterpret_cast<const BYTE*>(text.c_str()), bytes),
              ERROR_SUCCESS);
  }

  void DeleteValue() {
    const LONG deleted = ::RegDeleteValueW(key_.get(), kAppDataRegistryValue);
    ASSERT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) << deleted;
  }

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

  UniqueRegKey key_;
  bool hadValue_ = false;
  DWORD savedType_ = REG_NONE;
  std::vector<BYTE> savedData_;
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

}  // namespace
}  // namespace kiv
