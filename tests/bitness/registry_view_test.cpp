// One registry view for every reader: with the application-data value set
// differently in the 32-bit and the 64-bit view, kivctl of either bitness
// reads the install history under the 32-bit view's folder and decides the
// package recorded there, as the libraries and the 32-bit installers do.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "base/ansi_text.h"
#include "config/fixed_names.h"
#include "config/install_data_dir.h"
#include "harness/client_app_folder.h"
#include "packages/install_history.h"
#include "support/registry_view_value.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

std::string Folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return text;
}

// An application-data folder holding an install history that records one
// package, a copy of the reference platform in a folder of its own.
class RecordedPackage {
 public:
  explicit RecordedPackage(const std::string& tag) : appData_(tag + "-appdata"), package_(tag + "-package") {
    package_.CopyIn(BuiltBinary(L"KivPlatform.exe"));
    HistoryRecord record;
    record.dstPath = WideToAnsi((package_ / GetPlatformExeName()).wstring());
    // Newer than the copy beside this test's library (0.5), older than the
    // reference platform (1.0) beside every other test's: tests running
    // meanwhile that read the machine's history never choose it.
    record.version = "0.9.0.0";
    const fs::path history = GetKivInstallHistoryFilePath(ComposeInstallDataDir(AppDataFolder()));
    const std::vector<uint8_t> bytes = EncodeInstallHistory({record});
    appData_.WriteFile(fs::relative(history, appData_.path()), std::string(bytes.begin(), bytes.end()));
  }

  std::wstring AppDataFolder() const {
    std::wstring dir = appData_.dir();
    dir.pop_back();
    return dir;
  }
  std::string PackageFolder() const { return Folded(WideToAnsi(package_.path().wstring())); }

 private:
  ScratchDir appData_;
  ClientAppFolder package_;
};

class RegistryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RegistryHasTwoViews()) GTEST_SKIP() << "the registry has one view";
    ASSERT_NO_FATAL_FAILURE(views_.Open());
  }
  void TearDown() override { views_.Restore(); }

  BothRegistryViews views_;
};

TEST_F(RegistryViewTest, KivctlOfEitherBitnessDecidesThePackageOfThe32BitViewsHistory) {
  const RecordedPackage view32("kiv-view32");
  const RecordedPackage view64("kiv-view64");
  ASSERT_NO_FATAL_FAILURE(views_.view32().Set(view32.AppDataFolder()));
  ASSERT_NO_FATAL_FAILURE(views_.view64().Set(view64.AppDataFolder()));
  // A library folder with an old platform beside it, which gives the
  // recorded package a version to beat.
  ClientAppFolder app("kiv-view-app");
  app.CopyIn(fs::path(KIV_TEST_OLD_PLATFORM_FIXTURE).make_preferred());

  struct Case {
    const char* name;
    fs::path kivctl;
  };
  const Case cases[] = {
      {"64-bit kivctl", fs::path(KIV_TEST_KIVCTL).make_preferred()},
      {"32-bit kivctl", fs::path(KIV_TEST_OTHER_BIN_DIR).make_preferred() / L"kivctl.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess kivctl(c.kivctl, {L"explain", L"--dir", app.path().wstring()}, app / L"explain.txt");
    ASSERT_TRUE(kivctl.Wait(60000)) << kivctl.Output();
    const std::string output = Folded(kivctl.Output());
    EXPECT_EQ(kivctl.ExitCode(), 0u) << output;
    EXPECT_NE(output.find("platform path: \"" + view32.PackageFolder() + "\\"), std::string::npos) << output;
    EXPECT_EQ(output.find(view64.PackageFolder()), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace kiv::test
