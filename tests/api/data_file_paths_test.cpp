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
#include "harness/client_app_folder.h"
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

// Wine's CreateProcessW refuses an application name of MAX_PATH or more
// characters, with or without the long-path prefix.
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A folder below base in which a file named name has a path of exactly
// length characters, created through the long-path form.
std::wstring DeepFolder(const std::wstring& base, const std::wstring& name, size_t length) {
  std::wstring folder = base + L"deep";
  const size_t wanted = length - name.size() - 1;
  while (wanted - folder.size() > 101) folder += L"\\" + std::wstring(100, L'p');
  if (wanted - folder.size() >= 2) folder += L"\\" + std::wstring(wanted - folder.size() - 1, L'q');
  folder.append(wanted - folder.size(), L'r');
  const std::wstring prefixed = L"\\\\?\\" + folder;
  for (size_t at = prefixed.find(L'\\', 7); at != std::wstring::npos; at = prefixed.find(L'\\', at + 1))
    ::CreateDirectoryW(prefixed.substr(0, at).c_str(), nullptr);
  ::CreateDirectoryW(prefixed.c_str(), nullptr);
  return folder;
}

// A library in a deep folder finds the platform beside it and starts it:
// its own path of MAX_PATH or more characters is read whole, and a
// platform path of MAX_PATH or more counts as the existing file it is. The
// library starts such a platform by its long-path form, which Windows takes;
// under Wine that start fails (errors 2, 3 or 123) and the connect ends without a
// platform, the trace saying so instead of calling the platform missing.
TEST(DataFilePaths, LibraryInADeepFolderStartsThePlatformBesideIt) {
  struct Case {
    const char* name;
    std::wstring libraryName;
    size_t libraryLength;
    size_t platformLength;
  };
  const std::wstring longName = L"kivclient-copy-in-a-deep-folder.dll";
  const Case cases[] = {
      {"library of 259 characters", longName, MAX_PATH - 1, MAX_PATH - 1 - longName.size() + 15},
      {"library of 260 characters", longName, MAX_PATH, MAX_PATH - longName.size() + 15},
      {"library of 261 characters", longName, MAX_PATH + 1, MAX_PATH + 1 - longName.size() + 15},
      {"platform of 262 characters", L"kivclient.dll", MAX_PATH, MAX_PATH + 2},
      {"platform of 400 characters", L"kivclient.dll", 398, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientAppFolder app("kiv-deep");
    const std::wstring folder = DeepFolder(app.path().wstring() + L"\\", c.libraryName, c.libraryLength);
    const std::wstring library = folder + L"\\" + c.libraryName;
    const std::wstring platform = folder + L"\\" + GetPlatformExeName();
    ASSERT_EQ(library.size(), c.libraryLength);
    ASSERT_EQ(platform.size(), c.platformLength);
    ASSERT_TRUE(::CopyFileW(BuiltBinary(L"kivclient.dll").wstring().c_str(), (L"\\\\?\\" + library).c_str(), FALSE));
    ASSERT_TRUE(
        ::CopyFileW(BuiltBinary(L"KivPlatform.exe").wstring().c_str(), (L"\\\\?\\" + platform).c_str(), FALSE));
    const std::wstring trace = app.path().wstring() + L"\\client-trace.txt";
    ScopedEnvironmentVariable traceVariable(L"KIV_CLIENT_TRACE", trace);
    // No settings file: the full search, with a machine history that names
    // no package qualifying against an unversioned copy.
    ClientLibrary api;
    std::string error;
    ASSERT_TRUE(LoadClientLibrary(L"\\\\?\\" + library, api, error)) << error;
    const bool startable = platform.size() < MAX_PATH || !UnderWine();
    const KIVRESULT init = api.ClientInit();
    EXPECT_EQ(init, startable ? CLIENT_S_OK : CLIENT_E_PLATFORM_NOT_READY);
    if (init == CLIENT_S_OK) {
      int32_t value = 0;
      EXPECT_EQ(api.ClientCommand2(&value), CLIENT_S_OK);
    }
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    api = ClientLibrary{};

    const std::string lines = ReadWholeFile(trace);
    const std::string platformAnsi = WideToAnsi(platform);
    EXPECT_NE(lines.find("decision library \"" + WideToAnsi(library) + "\" (exists)"), std::string::npos) << lines;
    EXPECT_NE(lines.find("decision    exists -> chosen"), std::string::npos) << lines;
    EXPECT_NE(lines.find(startable ? "result=started" : "result=failed error="), std::string::npos) << lines;
  }
}

}  // namespace
}  // namespace kiv::test
