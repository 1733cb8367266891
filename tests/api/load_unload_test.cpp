// An application that loads the library for every use and unloads it
// afterwards: each load and unload must give back every handle and
// thread-local storage index it took, and every load must let threads that
// race into it through.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "kivclient.h"
#include "support/loaded_client.h"
#include "support/start_gate.h"

namespace kiv::test {
namespace {

// Handles open in this process. Wine answers 0 to GetProcessHandleCount, so
// every handle value is probed; Wine hands them out from 4 upward in steps
// of 4.
long OpenHandleCount() {
  long count = 0;
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

// Thread-local storage indexes still free. A process has a fixed number
// (1,088), and a library that keeps one per load stops working once they
// are used up.
long FreeTlsIndexes() {
  std::vector<DWORD> taken;
  for (DWORD index; (index = ::TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(index);
  for (DWORD index : taken) ::TlsFree(index);
  return static_cast<long>(taken.size());
}

TEST(LoadUnload, ACycleWithASessionLeavesNoHandleBehind) {
  constexpr int kWarmUpCycles = 3;
  constexpr int kCycles = 1000;
  // Per cycle, the leak this guards against cost two handles (an event and
  // a thread handle of the loading thread) and a thread-local storage index;
  // under Wine the cycles after about the 1,080th hung.
  constexpr long kAllowedGrowth = 20;
  for (const wchar_t* library : {L"kivclient.dll", L"kivclient_testhooks.dll"}) {
    const std::string name = std::filesystem::path(library).string();
    SCOPED_TRACE(name);
    // The platform stays up across the cycles: each ClientInit registers
    // with it and starts nothing.
    LoadedClient app({library, L"idle-exit-ms=never"});
    auto cycle = [&](int number) {
      ASSERT_NO_FATAL_FAILURE(app.Load());
      ASSERT_EQ(app.api.ClientInit(), CLIENT_S_OK) << "cycle " << number;
      ASSERT_EQ(app.api.ClientUninit(), CLIENT_S_OK) << "cycle " << number;
      app.Unload();
    };
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));

    const long before = OpenHandleCount();
    const long tlsBefore = FreeTlsIndexes();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle(kWarmUpCycles + i));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long after = OpenHandleCount();
    const long tlsAfter = FreeTlsIndexes();

    EXPECT_LT(after - before, kAllowedGrowth) << kCycles << " cycles: " << before << " -> " << after << " handles";
    EXPECT_EQ(tlsAfter, tlsBefore) << "free thread-local storage indexes";
    EXPECT_EQ(app.Starts(), 1u) << "the platform was started more than once";
    const auto perCycle = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / kCycles;
    std::cout << name << ": " << kCycles << " cycles, handles " << before << " -> " << after << ", " << perCycle
              << " us per cycle\n";
  }
}

// Each load starts the once-only initialisations of the library's runtimes
// afresh (the thread-local storage of the exception runtime, and in 32-bit
// code the unwinder's tables), and the first exception a thread meets inside
// the library runs them. Sixteen threads race into them on every load: their
// allocations fail, so each ClientInit throws inside and must return its
// code. A wait that never ends inside them ends the program, failing,
// instead of the suite.
TEST(LoadUnload, ThreadsRacingIntoTheFirstThrowOfEveryLoadAllReturn) {
  constexpr int kCycles = 40;
  constexpr int kThreads = 16;
  constexpr auto kCycleLimit = std::chrono::seconds(30);
  LoadedClient app({L"kivclient_testhooks.dll", L"idle-exit-ms=never"});
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_NO_FATAL_FAILURE(app.Load());
    app.FailAllocationsAfter(0);
    StartGate gate;
    std::atomic<int> returned{0};
    std::vector<KIVRESULT> results(kThreads, CLIENT_S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        gate.Wait();
        results[static_cast<size_t>(t)] = app.api.ClientInit();
        returned.fetch_add(1);
      });
    }
    gate.Open();
    const auto deadline = std::chrono::steady_clock::now() + kCycleLimit;
    while (returned.load() < kThreads) {
      if (std::chrono::steady_clock::now() >= deadline) {
        std::cerr << "FAILED: cycle " << cycle << ": " << kThreads - returned.load() << " of " << kThreads
                  << " ClientInit calls still running after " << kCycleLimit.count() << " s\n"
                  << std::flush;
        std::_Exit(3);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& thread : threads) thread.join();
    app.FailAllocationsAfter(-1);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(results[static_cast<size_t>(t)], CLIENT_E_NOT_INITIALIZED) << "thread " << t;
      EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
    }
    app.Unload();
    if (HasFailure()) break;
  }
  EXPECT_EQ(app.Starts(), 0u) << "no session was built, so nothing may have been started";
}

}  // namespace
}  // namespace kiv::test
