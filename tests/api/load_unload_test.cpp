// An application that loads the library for every use and unloads it
// afterwards: each load and unload must give back every handle and
// thread-local storage index it took.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "kivclient.h"
#include "support/loaded_client.h"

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

}  // namespace
}  // namespace kiv::test
