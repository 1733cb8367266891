// Applications of both bitnesses on one machine, through the shipped
// libraries: each bitness's library against the reference platform of the
// other, and a 32-bit and a 64-bit application pinned to one platform path
// sharing its one process. Nothing pointer-sized crosses the call area, so
// the bitness of either side must make no difference.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "base/unique_handle.h"
#include "config/fixed_names.h"
#include "config/use_kiv_file.h"
#include "harness/client_app_folder.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

enum class Bitness { k32, k64 };

const char* NameOf(Bitness bitness) { return bitness == Bitness::k32 ? "32-bit" : "64-bit"; }

// What a process runs as, seen from this 64-bit one: a guard against a
// binary of the wrong tree making a case pass without crossing bitnesses.
const char* RunsAs(HANDLE process) {
  BOOL wow64 = FALSE;
  if (!::IsWow64Process(process, &wow64)) return "unknown";
  return NameOf(wow64 ? Bitness::k32 : Bitness::k64);
}

fs::path FromBuild(const char* windowsPath) { return fs::path(windowsPath).make_preferred(); }

// A shipped binary: this tree builds the 64-bit ones, the other tree's bin/
// holds the 32-bit ones.
fs::path ShippedBinary(Bitness bitness, const wchar_t* fileName) {
  return bitness == Bitness::k64 ? BuiltBinary(fileName) : FromBuild(KIV_TEST_OTHER_BIN_DIR) / fileName;
}
// The multi-client program of either tree's own tests.
fs::path ClientOf(Bitness bitness) {
  return FromBuild(bitness == Bitness::k64 ? KIV_TEST_MULTI_CLIENT : KIV_TEST_OTHER_MULTI_CLIENT);
}

constexpr int kThreadsPerClient = 4;
constexpr int kCommand1CallsPerThread = 100;

TEST(CrossBitness, EveryApplicationIsServedByTheOnePlatformItsPinNames) {
  struct Case {
    const char* name;
    Bitness platform;
    std::vector<Bitness> applications;
  };
  const Case cases[] = {
      {"32- and 64-bit applications share a 32-bit platform", Bitness::k32, {Bitness::k32, Bitness::k64}},
      {"32- and 64-bit applications share a 64-bit platform", Bitness::k64, {Bitness::k32, Bitness::k64}},
      {"64-bit library starts a 32-bit platform", Bitness::k32, {Bitness::k64}},
      {"32-bit library starts a 64-bit platform", Bitness::k64, {Bitness::k32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The platform holds its trace open until its folder ends it, so the
    // outputs must outlive the folder.
    ScratchDir outputs("kiv-bitness-out");
    ClientAppFolder package("kiv-bitness-package");
    package.CopyIn(ShippedBinary(c.platform, L"KivPlatform.exe"));
    const std::string platformPath = WideToAnsi((package / GetPlatformExeName()).wstring());
    const auto trace = outputs.path() / "platform-trace.txt";
    ScopedEnvironmentVariable platformOptions(L"KIV_PLATFORM_OPTIONS", L"idle-exit-ms=never;trace=" + trace.wstring());

    // Each application ships its own bitness's library and no platform; its
    // use-Kiv file names the package's, so all decide the same path.
    std::vector<std::unique_ptr<ClientAppFolder>> apps;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (size_t i = 0; i < c.applications.size(); ++i) {
      apps.push_back(std::make_unique<ClientAppFolder>("kiv-bitness-app"));
      apps.back()->CopyIn(ShippedBinary(c.applications[i], L"kivclient.dll"));
      const std::vector<uint8_t> pin = EncodeUseKivFile(platformPath);
      apps.back()->WriteFile(GetUseKivFileName(), std::string(pin.begin(), pin.end()));
    }
    // Started together: they race to start the platform, and their calls
    // interleave in its call area.
    for (size_t i = 0; i < c.applications.size(); ++i) {
      clients.push_back(std::make_unique<ChildProcess>(
          ClientOf(c.applications[i]),
          std::vector<std::wstring>{apps[i]->path().wstring(), std::to_wstring(kThreadsPerClient),
                                    std::to_wstring(kCommand1CallsPerThread)},
          outputs.path() / ("client" + std::to_string(i) + ".txt")));
    }

    std::set<std::string> sessionValues;
    for (size_t i = 0; i < clients.size(); ++i) {
      SCOPED_TRACE(std::string(NameOf(c.applications[i])) + " application");
      const ChildProcess& client = *clients[i];
      ASSERT_TRUE(client.Wait(100000)) << "still running after 100 s; output so far:\n" << client.Output();
      const std::string output = client.Output();
      const auto report = ParseReport(output);
      EXPECT_EQ(client.ExitCode(), 0u) << output;
      EXPECT_STREQ(RunsAs(client.handle()), NameOf(c.applications[i]));
      EXPECT_EQ(ReportValue(report, "init_result"), "0x00000000") << output;
      EXPECT_EQ(ReportValue(report, "command1_calls"), std::to_string(kThreadsPerClient * kCommand1CallsPerThread))
          << output;
      EXPECT_EQ(ReportValue(report, "wrong_answers"), "0") << output;
      EXPECT_EQ(ReportValue(report, "failures"), "0") << output;
      EXPECT_EQ(ReportValue(report, "not_alive"), "0") << output;
      sessionValues.insert(ReportValue(report, "session_value"));
      EXPECT_TRUE(apps[i]->RunningProcesses().empty()) << "nothing was started beside the library";
    }
    // The reference platform numbers its clients in the order they connect:
    // each application kept the answer to its own connect.
    std::set<std::string> expectedValues;
    for (size_t i = 1; i <= c.applications.size(); ++i) expectedValues.insert(std::to_string(i));
    EXPECT_EQ(sessionValues, expectedValues);
    EXPECT_EQ(CountTraceLines(trace, " start "), 1u) << ReadWholeFile(trace);
    const std::vector<DWORD> platforms = package.RunningProcesses();
    ASSERT_EQ(platforms.size(), 1u);
    UniqueHandle platform(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, platforms[0]));
    EXPECT_STREQ(RunsAs(platform.get()), NameOf(c.platform));
  }
}

}  // namespace
}  // namespace kiv::test
