// A watchdog restarts the platform over and over while callers call
// sparsely, through the test library. Each platform it starts leaves by
// itself as soon as it is ready and nothing is pending, so no platform ever
// dies holding a request: a call fails only when no platform ran for a whole
// answer slice (the library's trace says platform-gone), or when a starting
// platform's refusal at start met a request being sent. The count of the
// latter, the refused calls, is this run's figure.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "harness/bare_client.h"
#include "kivclient.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

constexpr int kCallers = 4;

int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

// The reason of each "call command=1 failed reason=R" line of the library's
// trace, counted.
std::map<std::string, int64_t> FailureReasons(const std::filesystem::path& trace) {
  std::map<std::string, int64_t> reasons;
  const std::string text = ReadWholeFile(trace);
  const std::string marker = " failed reason=";
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    const size_t from = at + marker.size();
    ++reasons[text.substr(from, text.find_first_of(" \n", from) - from)];
  }
  return reasons;
}

TEST(WatchdogLoop, CallersBetweenRestartsAreNeverRefusedForARequestTheyStillSend) {
  const int restarts = EnvironmentNumber("KIV_WATCHDOG_RESTARTS", 600);
  const char* seedText = std::getenv("KIV_RELIABILITY_SEED");
  const uint32_t seed = seedText != nullptr ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10))
                                            : std::random_device{}();
  std::cout << "seed " << seed << ", " << restarts << " restarts\n";

  LoadedClient app({L"kivclient_testhooks.dll", L""});
  const std::filesystem::path clientTrace = app.folder() / L"client-trace.txt";
  ScopedEnvironmentVariable traceVariable(L"KIV_CLIENT_TRACE", clientTrace.wstring());
  ASSERT_NO_FATAL_FAILURE(app.Load());
  // A call with no platform fails after one 20 ms slice, so the callers keep
  // beginning exchanges while the watchdog restarts the platform.
  ASSERT_TRUE(app.SetSessionTimings(10000, 3, 20));
  ASSERT_EQ(app.api.ClientInit(), CLIENT_S_OK);
  // The watchdog's platforms from here on: the one the connect started goes.
  for (DWORD id : app.folder().RunningProcesses()) {
    UniqueHandle platform(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    ASSERT_TRUE(platform);
    ::TerminateProcess(platform.get(), 9);
    ::WaitForSingleObject(platform.get(), 20000);
  }

  std::atomic<bool> stop{false};
  std::atomic<int64_t> calls{0};
  std::atomic<int64_t> answers{0};
  std::atomic<int64_t> wrongAnswers{0};
  std::atomic<int64_t> failures{0};
  std::vector<std::thread> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.emplace_back([&, caller] {
      std::mt19937 random(seed + static_cast<uint32_t>(caller));
      for (int32_t call = 0; !stop; ++call) {
        const int32_t value1 = caller * 1000000 + call;
        const int32_t value2 = -(call % 977);
        int32_t out1 = kUntouched;
        int32_t out2 = kUntouched;
        const KIVRESULT result = app.api.ClientCommand1(value1, value2, &out1, &out2);
        ++calls;
        if (result == CLIENT_S_OK) {
          (out1 == value1 + value2 && out2 == value1 - value2 ? answers : wrongAnswers)++;
        } else {
          ++failures;
        }
        ::Sleep(random() % 3);
      }
    });
  }

  const auto started = std::chrono::steady_clock::now();
  int watchdogFailures = 0;
  for (int restart = 0; restart < restarts; ++restart) {
    UniqueHandle platform = StartPlatform(app.PlatformPath(), L"", L"first-client-ms=0");
    if (!platform || ::WaitForSingleObject(platform.get(), 20000) != WAIT_OBJECT_0) ++watchdogFailures;
  }
  stop = true;
  for (std::thread& caller : callers) caller.join();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  std::map<std::string, int64_t> reasons = FailureReasons(clientTrace);
  int64_t refused = 0;
  for (const auto& [reason, count] : reasons) {
    if (reason != "platform-gone") refused += count;
  }
  std::cout << restarts << " restarts in " << elapsed.count() << " ms; " << calls << " calls: " << answers
            << " right answers, " << failures << " failures, " << wrongAnswers << " wrong answers\n";
  for (const auto& [reason, count] : reasons) std::cout << "  failed, " << reason << ": " << count << "\n";
  std::cout << "refused calls: " << refused << "\n";

  EXPECT_EQ(watchdogFailures, 0);
  EXPECT_EQ(wrongAnswers.load(), 0);
  EXPECT_EQ(refused, 0) << "calls refused although their request was still being sent";
  // Every failure is in the trace, with its reason.
  int64_t traced = 0;
  for (const auto& [reason, count] : reasons) traced += count;
  EXPECT_EQ(traced, failures.load());
  EXPECT_GT(answers.load(), 0);
  EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
}

}  // namespace
}  // namespace kiv::test
