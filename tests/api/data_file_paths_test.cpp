// Paths from the use-Kiv file, end to end through the test library against
// the reference platform. The library starts the platform by the canonical
// form of the stored path and names the session's objects after it; the
// platform names them after its own module path; ClientInit succeeds only
// when the two agree. A path that is not fully qualified counts as missing
// and is never resolved against the application's current directory.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "config/fixed_names.h"
#include "config/use_kiv_file.h"
#include "harness/scratch_dir.h"
#include "kivclient.h"
#include "support/current_directory.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

std::string AsBytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The test library with the platform in a folder of its own, pkg\, named by
// the use-Kiv file beside the library: no copy beside the library, and no
// local platform switch, so the stored path alone can find a platform.
class PinnedApp {
 public:
  explicit PinnedApp(bool platformBesideToo) : app_(Options()) {
    fs::remove(app_.folder() / kSettingsFileName);
    fs::create_directories(app_.folder() / L"pkg");
    fs::copy_file(app_.PlatformPath(), PinnedPlatform());
    if (!platformBesideToo) fs::remove(app_.PlatformPath());
  }

  std::wstring PinnedPlatform() const { return (app_.folder() / L"pkg" / GetPlatformExeName()).wstring(); }
  std::wstring Folder() const { return app_.folder().path().wstring() + L"\\"; }
  void Pin(const std::string& storedPath) const {
    app_.folder().WriteFile(GetUseKivFileName(), AsBytes(EncodeUseKivFile(storedPath)));
  }
  // ClientInit with a short wait, so that a session whose names the
  // platform does not share fails in seconds; the session is closed again.
  KIVRESULT InitAndUninit() {
    app_.Load();
    EXPECT_TRUE(app_.SetSessionTimings(5000, 1, 1000));
    const KIVRESULT result = app_.api.ClientInit();
    // Every ClientInit is balanced, whatever it returned.
    EXPECT_EQ(app_.api.ClientUninit(), CLIENT_S_OK);
    return result;
  }
  size_t Starts() const { return app_.Starts(); }

 private:
  static LoadedClient::Options Options() {
    LoadedClient::Options options;
    options.library = L"kivclient_testhooks.dll";
    return options;
  }

  LoadedClient app_;
};

std::wstring ShortPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = ::GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  return length == 0 || length >= buffer.size() ? path : std::wstring(buffer.data(), length);
}

TEST(DataFilePaths, ClientInitMeetsThePlatformPinnedByAnUnnormalisedPath) {
  struct Case {
    const char* name;
    std::wstring (*spell)(const PinnedApp& app);
  };
  const Case cases[] = {
      {"dot-dot component",
       [](const PinnedApp& a) { return a.Folder() + L"pkg\\sub\\..\\" + GetPlatformExeName(); }},
      {"dot component and doubled separators",
       [](const PinnedApp& a) { return a.Folder() + L"pkg\\.\\\\" + GetPlatformExeName(); }},
      {"trailing dot", [](const PinnedApp& a) { return a.PinnedPlatform() + L"."; }},
      {"long-path prefix", [](const PinnedApp& a) { return L"\\\\?\\" + a.PinnedPlatform(); }},
      {"short 8.3 spelling", [](const PinnedApp& a) { return ShortPath(a.PinnedPlatform()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PinnedApp app(false);
    const std::wstring spelling = c.spell(app);
    ASSERT_EQ(AnsiToWide(WideToAnsi(spelling)), spelling) << "the scratch folder must be ANSI text";
    app.Pin(WideToAnsi(spelling));
    EXPECT_EQ(app.InitAndUninit(), CLIENT_S_OK);
    EXPECT_EQ(app.Starts(), 1u);
  }
}

// Each stored text would lead the old reader to a program in the current
// directory: by a relative path, by the part before a NUL, or by a file
// search. The decoy there records that it ran; the library must take the
// copy beside it instead.
TEST(DataFilePaths, APinThatIsNotAFullPathNeverStartsAProgramInTheCurrentDirectory) {
  ScratchDir currentDirectory("kiv-data-paths-cwd");
  const fs::path decoy = currentDirectory.path() / GetPlatformExeName();
  fs::copy_file(fs::path(KIV_TEST_HOST_DRIVE KIV_TEST_DECOY_EXE).make_preferred(), decoy);
  const fs::path marker = decoy.wstring() + L".ran";
  const std::string decoyAnsi = WideToAnsi(decoy.wstring());

  struct Case {
    const char* name;
    std::string stored;
  };
  const Case cases[] = {
      {"bare file name", WideToAnsi(GetPlatformExeName())},
      {"dot folder", ".\\" + WideToAnsi(GetPlatformExeName())},
      {"NUL after the decoy's full path", decoyAnsi + std::string(1, '\0') + "junk"},
      {"wildcard matching the decoy", decoyAnsi.substr(0, decoyAnsi.size() - 1) + "?"},
  };
  CurrentDirectoryScope inCurrentDirectory(currentDirectory.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PinnedApp app(true);
    app.Pin(c.stored);
    EXPECT_EQ(app.InitAndUninit(), CLIENT_S_OK);
    EXPECT_FALSE(fs::exists(marker)) << "the program in the current directory was started";
    std::error_code ec;
    fs::remove(marker, ec);
  }
}

}  // namespace
}  // namespace kiv::test
