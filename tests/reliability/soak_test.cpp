// The soak: several client processes (kiv_soak_client), each with several
// threads, share one platform through the shipped kivclient.dll; some
// threads cycle ClientInit and ClientUninit meanwhile, and one process
// chosen at random is terminated at a random moment of its run. The others
// must not notice: every call returns, every answer is the caller's own,
// nothing fails.
//
// KIV_SOAK_CALLS sets the calls per thread (scripts/soak.sh uses it for
// longer runs); KIV_RELIABILITY_SEED repeats a run.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "harness/client_app_folder.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

constexpr int kProcesses = 5;  // one of them is terminated
constexpr int kThreadsPerProcess = 4;
constexpr int kCyclingThreadsPerProcess = 1;
constexpr int kDefaultCallsPerThread = 4000;

uint32_t EnvironmentNumber(const char* name, uint32_t fallback) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before the test starts any thread
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

int64_t ReportNumber(const std::multimap<std::string, std::string>& report, const std::string& key) {
  return std::strtoll(ReportValue(report, key).c_str(), nullptr, 10);
}

std::wstring UniqueEventName() {
  return L"Kiv-Test-SoakVictimProgress-" + std::to_wstring(::GetCurrentProcessId());
}

TEST(Soak, ClientsSharingAPlatformAreUnaffectedByOneThatIsKilled) {
  const uint32_t seed = EnvironmentNumber("KIV_RELIABILITY_SEED", std::random_device{}());
  const int callsPerThread = static_cast<int>(EnvironmentNumber("KIV_SOAK_CALLS", kDefaultCallsPerThread));
  std::mt19937 random(seed);
  const int victim = std::uniform_int_distribution<int>(0, kProcesses - 1)(random);
  // The victim goes after a random number of its calls, within the first
  // half of its run.
  const int64_t victimCalls = int64_t{kThreadsPerProcess} * callsPerThread;
  const int64_t killAfterCalls = std::uniform_int_distribution<int64_t>(1, std::max<int64_t>(1, victimCalls / 2))(random);
  std::cout << "seed " << seed << ", " << callsPerThread << " calls per thread, client " << victim
            << " is terminated after " << killAfterCalls << " of its calls\n";

  // The platform holds its trace open until the folder ends it, so the
  // outputs must outlive the folder.
  ScratchDir outputs("kiv-soak-out");
  ClientAppFolder app("kiv-soak");
  app.CopyIn(BuiltBinary(L"kivclient.dll"));
  app.CopyIn(BuiltBinary(L"KivPlatform.exe"));
  app.PinLocalPlatform();
  // The soak must not depend on the platform's presence check timing: it
  // stays until the folder ends it.
  ScopedEnvironmentVariable platformOptions(L"KIV_PLATFORM_OPTIONS", L"idle-exit-ms=never");

  UniqueHandle victimProgress(::CreateEventW(nullptr, TRUE, FALSE, UniqueEventName().c_str()));
  ASSERT_TRUE(victimProgress);
  std::vector<std::unique_ptr<ChildProcess>> clients;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kProcesses; ++i) {
    const bool isVictim = i == victim;
    clients.push_back(std::make_unique<ChildProcess>(
        HelperProgram(L"kiv_soak_client.exe"),
        std::vector<std::wstring>{app.path().wstring(), std::to_wstring(i), std::to_wstring(kThreadsPerProcess),
                                  std::to_wstring(callsPerThread), std::to_wstring(kCyclingThreadsPerProcess),
                                  isVictim ? UniqueEventName() : L"-",
                                  std::to_wstring(isVictim ? killAfterCalls : 0)},
        outputs.path() / ("client" + std::to_string(i) + ".txt")));
  }

  ChildProcess& doomed = *clients[static_cast<size_t>(victim)];
  const DWORD boundMs = 60000 + static_cast<DWORD>(callsPerThread) * 10;
  ASSERT_EQ(::WaitForSingleObject(victimProgress.get(), boundMs), WAIT_OBJECT_0) << doomed.Output();
  ASSERT_TRUE(::TerminateProcess(doomed.handle(), 9));
  ASSERT_TRUE(doomed.Wait(20000));
  const auto killedAt =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::cout << "client " << victim << " terminated " << killedAt.count() << " ms after the start\n";

  int64_t calls = 0;
  int64_t wrongAnswers = 0;
  int64_t failures = 0;
  int64_t inits = 0;
  int64_t longestCallUs = 0;
  std::map<std::string, int64_t> failureCodes;
  for (int i = 0; i < kProcesses; ++i) {
    if (i == victim) continue;
    SCOPED_TRACE("client " + std::to_string(i));
    const ChildProcess& client = *clients[static_cast<size_t>(i)];
    // A call that never returns keeps its process from ending. The bound is
    // some ten times what a run takes here.
    ASSERT_TRUE(client.Wait(boundMs)) << "still running after " << boundMs / 1000 << " s; output so far:\n"
                                      << client.Output();
    const std::string output = client.Output();
    const auto report = ParseReport(output);
    EXPECT_EQ(client.ExitCode(), 0u) << output;
    EXPECT_EQ(ReportValue(report, "init_result"), "0x00000000") << output;
    EXPECT_EQ(ReportNumber(report, "calls"), int64_t{kThreadsPerProcess} * callsPerThread) << output;
    EXPECT_EQ(ReportValue(report, "wrong_answers"), "0") << output;
    EXPECT_EQ(ReportValue(report, "failures"), "0") << output;
    EXPECT_EQ(ReportValue(report, "init_failures"), "0") << output;
    EXPECT_EQ(ReportValue(report, "not_alive"), "0") << output;
    calls += ReportNumber(report, "calls");
    wrongAnswers += ReportNumber(report, "wrong_answers");
    failures += ReportNumber(report, "failures");
    inits += ReportNumber(report, "inits");
    longestCallUs = std::max(longestCallUs, ReportNumber(report, "longest_call_us"));
    auto codes = report.equal_range("failure_code");
    for (auto it = codes.first; it != codes.second; ++it) {
      const size_t colon = it->second.find(':');
      failureCodes[it->second.substr(0, colon)] += std::strtoll(it->second.c_str() + colon + 1, nullptr, 10);
    }
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  std::cout << kProcesses - 1 << " surviving clients x " << kThreadsPerProcess << " threads: " << calls
            << " calls and " << inits << " ClientInit/ClientUninit cycles in " << elapsed.count() << " ms\n"
            << "failures " << failures << ", wrong answers " << wrongAnswers << ", longest call "
            << longestCallUs / 1000 << " ms\n";
  for (const auto& [code, count] : failureCodes) std::cout << "  failure " << code << ": " << count << "\n";

  // The platform the first client started served everyone to the end.
  EXPECT_EQ(app.RunningProcesses().size(), 1u);
}

}  // namespace
}  // namespace kiv::test
