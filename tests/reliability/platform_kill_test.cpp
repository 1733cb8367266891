// The platform terminated at a random moment while calls run, over and over,
// through the shipped kivclient.dll (1,000 ms answer slice). Lanes of
// rounds run in parallel, each a client process of its own
// (kiv_platform_kill_lane) with a folder and hence a platform of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harness/client_app_folder.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

// The lane program accepts lane numbers from 0 to 31, so this cannot grow beyond 32.
constexpr int kLanes = 8;
constexpr int kRoundsPerLane = 26;  // 208 kills in all

// Text that is not wholly a number fails the test but does not stop it: "12x" records a failure
// and still returns 12, so the remaining lanes are read and reported too.
int64_t ReportNumber(const std::multimap<std::string, std::string>& report, const std::string& key) {
  const std::string text = ReportValue(report, key);
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  EXPECT_TRUE(end != text.c_str() && *end == '\0') << key << "=" << text;
  return value;
}

TEST(PlatformKill, EveryCallReturnsInTimeAndTheNextSessionWorks) {
  // KIV_RELIABILITY_SEED repeats a run; otherwise every run draws its own.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before the test starts any thread
  const char* seedText = std::getenv("KIV_RELIABILITY_SEED");
  // Printed below, so that a failing run's seed can be passed back in through the variable.
  const uint32_t seed = seedText != nullptr ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10))
                                            : std::random_device{}();
  std::cout << "seed " << seed << "\n";

  // Must be set before the lanes start, because a process receives its environment when it is
  // created, and the platforms are started by the lanes in turn.
  ScopedEnvironmentVariable platformOptions(L"KIV_PLATFORM_OPTIONS", L"idle-exit-ms=never;first-client-ms=never");
  ScratchDir outputs("kiv-kill-out");
  std::vector<std::unique_ptr<ClientAppFolder>> folders;
  // Declared after folders and so destroyed before them, also when the ASSERT_TRUE below leaves
  // the test early.
  std::vector<std::unique_ptr<ChildProcess>> lanes;
  const auto started = std::chrono::steady_clock::now();
  // Starts every lane before waiting for one; waiting inside this loop would run them one after
  // another.
  for (int lane = 0; lane < kLanes; ++lane) {
    folders.push_back(std::make_unique<ClientAppFolder>("kiv-kill-lane"));
    folders.back()->CopyIn(BuiltBinary(L"kivclient.dll"));
    folders.back()->CopyIn(BuiltBinary(L"KivPlatform.exe"));
    folders.back()->PinLocalPlatform();
    // Each lane gets a seed of its own, so the kill delays differ between lanes yet follow from
    // the one printed seed. The sum is unsigned and wraps: seed 4294967295 gives lane 1 the seed
    // 0, which stays within the range the lane program parses.
    lanes.push_back(std::make_unique<ChildProcess>(
        HelperProgram(L"kiv_platform_kill_lane.exe"),
        std::vector<std::wstring>{folders.back()->path().wstring(), std::to_wstring(kRoundsPerLane),
                                  std::to_wstring(seed + static_cast<uint32_t>(lane)), std::to_wstring(lane)},
        outputs.path() / ("lane" + std::to_string(lane) + ".txt")));
  }

  std::map<std::string, int64_t> sums;
  std::map<std::string, int64_t> failureCodes;
  int64_t longestCallUs = 0;
  int64_t longestAliveUs = 0;
  const char* summed[] = {"rounds",           "init_failures",      "platform_not_found", "calls",
                          "answers",          "wrong_answers",      "failures",           "calls_over_2s",
                          "in_flight_answered", "in_flight_failed", "lock_not_free",      "alive_after_kill"};
  for (int lane = 0; lane < kLanes; ++lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    const ChildProcess& process = *lanes[static_cast<size_t>(lane)];
    // The 200 s apply to each wait, not to the whole test, and lanes later in the order keep
    // running during earlier waits. Output is read only after the process has ended, so the report
    // is complete.
    ASSERT_TRUE(process.Wait(200000)) << "still running after 200 s; output so far:\n" << process.Output();
    const std::string output = process.Output();
    const auto report = ParseReport(output);
    // A lane that gives up on a stuck call exits with code 4 before it prints its tally, so the
    // numbers read below then fail as well. The attached output shows the round in which it hung.
    EXPECT_EQ(process.ExitCode(), 0u) << output;
    EXPECT_EQ(ReportValue(report, "first_init"), "0x00000000") << output;
    EXPECT_EQ(ReportValue(report, "final_init"), "0x00000000") << output;
    EXPECT_EQ(ReportValue(report, "final_call"), "ok") << output;
    for (const char* key : summed) sums[key] += ReportNumber(report, key);
    longestCallUs = std::max(longestCallUs, ReportNumber(report, "longest_call_us"));
    longestAliveUs = std::max(longestAliveUs, ReportNumber(report, "longest_alive_us"));
    // The key can occur several times, once for each code, with a value of the form code:count. If
    // one lane reports 0xB47C700A:5 and another 0xB47C700A:7, the entry for that code ends at 12.
    auto codes = report.equal_range("failure_code");
    for (auto it = codes.first; it != codes.second; ++it) {
      const size_t colon = it->second.find(':');
      failureCodes[it->second.substr(0, colon)] += std::strtoll(it->second.c_str() + colon + 1, nullptr, 10);
    }
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  std::cout << sums["rounds"] << " platform kills in " << kLanes << " lanes, " << elapsed.count() << " ms\n"
            << sums["calls"] << " calls: " << sums["answers"] << " right answers, " << sums["failures"]
            << " failures, " << sums["wrong_answers"] << " wrong answers\n";
  for (const auto& [code, count] : failureCodes) std::cout << "  failure " << code << ": " << count << "\n";
  // A single kill can account for more than one call here, since a lane counts whatever overlaps
  // the span from the kill until the process has ended. The times are divided down to whole
  // milliseconds for display only; the checks below use microseconds.
  std::cout << "calls in progress at a kill: " << sums["in_flight_answered"] << " answered, "
            << sums["in_flight_failed"] << " failed\n"
            << "longest call " << longestCallUs / 1000 << " ms, calls over 2 s: " << sums["calls_over_2s"] << "\n"
            << "longest ClientIsPlatformAlive after a kill " << longestAliveUs / 1000 << " ms\n";

  // A lane counts a round only at its end, so one that stopped early over a failed ClientInit or a
  // platform it could not find also shows here: one such round leaves 207 instead of 208.
  EXPECT_EQ(sums["rounds"], kLanes * kRoundsPerLane);
  EXPECT_EQ(sums["init_failures"], 0);
  EXPECT_EQ(sums["platform_not_found"], 0);
  EXPECT_EQ(sums["wrong_answers"], 0);
  EXPECT_EQ(sums["calls_over_2s"], 0);
  EXPECT_LE(longestCallUs, 2000000);
  EXPECT_EQ(sums["lock_not_free"], 0);
  EXPECT_EQ(sums["alive_after_kill"], 0);
  // Every kill caught at least one call in progress, and every failure was
  // the library's own CLIENT_E_CALL_FAILED.
  EXPECT_GE(sums["in_flight_answered"] + sums["in_flight_failed"], sums["rounds"]);
  // One distinct code if anything failed, none otherwise. A second code from even a single call
  // makes the size 2 and fails the test.
  EXPECT_EQ(failureCodes.size(), sums["failures"] > 0 ? 1u : 0u);
  // Without failures the map is empty and begin() must not be dereferenced. Otherwise the code is
  // compared as text, so it has to match the lane's uppercase hex digits.
  if (!failureCodes.empty()) {
    EXPECT_EQ(failureCodes.begin()->first, "0xB47C700A");
  }
}

}  // namespace
}  // namespace kiv::test
