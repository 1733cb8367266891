// The whole way from the machine's install history to a running platform:
// the shipped DLL chooses an installed package, starts its executable by the
// path the history records (in canonical form, its letter case kept), and
// connects to it under the names that the platform forms from its own path.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/ansi_text.h"
#include "config/fixed_names.h"
#include "config/install_data_dir.h"
#include "config/installation_lock.h"
#include "harness/client_app_folder.h"
#include "kivclient.h"
#include "packages/install_history.h"
#include "sample/client_library.h"

namespace kiv::test {
namespace {

// Replaces the machine's install history for the life of the object, under
// the installation mutex, and puts back what was there before.
class MachineHistory {
 public:
  explicit MachineHistory(const std::vector<HistoryRecord>& records)
      : path_(GetKivInstallHistoryFilePath(GetKivInstallDstDir())) {
    InstallationLock lock;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path_, ec)) saved_ = ReadWholeFile(path_);
    std::filesystem::create_directories(path_.parent_path());
    const std::vector<uint8_t> bytes = EncodeInstallHistory(records);
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the machine's install history");
  }
  ~MachineHistory() {
    InstallationLock lock;
    std::error_code ec;
    if (saved_) {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(saved_->data(), static_cast<std::streamsize>(saved_->size()));
    } else {
      std::filesystem::remove(path_, ec);
    }
  }

 private:
  std::filesystem::path path_;
  std::optional<std::string> saved_;
};

TEST(InstalledPackage, ClientInitStartsTheChosenPackageAndTalksToIt) {
  // The copy beside the library is older (0.5) than the recorded package
  // (0.9), which in turn is older than the real platform (1.0) that every
  // other test's folder carries, so the record qualifies for this folder
  // alone.
  ClientAppFolder app("kiv-installed-app");
  app.CopyIn(BuiltBinary(L"kivclient.dll"));
  app.CopyIn(std::filesystem::path(KIV_TEST_OLD_PLATFORM_FIXTURE).make_preferred());
  ClientAppFolder package("kiv-installed-package");
  package.CopyIn(BuiltBinary(L"KivPlatform.exe"));
  const std::wstring packageExe = (package / L"KivPlatform.exe").wstring();
  const std::string packageExeAnsi = WideToAnsi(packageExe);
  ASSERT_EQ(AnsiToWide(packageExeAnsi), packageExe) << "the scratch folder must be ANSI text";

  HistoryRecord record;
  record.dstPath = packageExeAnsi;
  record.version = "0.9.0.0";
  record.ownedModuleFlag = 0;
  MachineHistory history({record});

  ClientLibrary library;
  std::string error;
  ASSERT_TRUE(LoadClientLibrary((app / L"kivclient.dll").wstring(), library, error)) << error;
  ASSERT_EQ(library.ClientInit(), CLIENT_S_OK);
  int32_t out1 = 0, out2 = 0;
  EXPECT_EQ(library.ClientCommand1(40, 2, &out1, &out2), CLIENT_S_OK);
  EXPECT_EQ(out1, 42);
  EXPECT_EQ(out2, 38);
  int32_t alive = 0;
  EXPECT_EQ(library.ClientIsPlatformAlive(&alive), CLIENT_S_OK);
  EXPECT_EQ(alive, 1);
  EXPECT_FALSE(package.RunningProcesses().empty()) << "the package's platform runs";
  EXPECT_TRUE(app.RunningProcesses().empty()) << "nothing was started beside the library";
  EXPECT_EQ(library.ClientUninit(), CLIENT_S_OK);
}

}  // namespace
}  // namespace kiv::test
