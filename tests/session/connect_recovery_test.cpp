// How a connect recovers, end to end through the test library against the
// reference platform: a session that found no platform looks again at the
// next ClientInit; a try that ran out ends the process it started when that
// never created the platform mutex; command 0 that meets a platform going
// away is sent again to a successor.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "kivclient.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

constexpr DWORD kMustHappenMs = 20000;

// An application that keeps its reference and calls ClientInit again, as
// retry loops do, finds a platform installed after its first try.
TEST(ConnectRecovery, ASessionWithoutAPlatformFindsOneInstalledSinceItsLastClientInit) {
  LoadedClient app({L"kivclient.dll", L""});
  std::filesystem::remove(app.PlatformPath());
  ASSERT_NO_FATAL_FAILURE(app.Load());

  EXPECT_EQ(app.api.ClientInit(), CLIENT_E_PLATFORM_NOT_READY);
  EXPECT_EQ(RunCommand(app.api, 3).result, CLIENT_E_CALL_FAILED);
  // Still nothing: decided again, failed again, at once.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(app.api.ClientInit(), CLIENT_E_PLATFORM_NOT_READY);
  const auto decided = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::cout << "a ClientInit that found nothing again took " << decided.count() << " ms\n";
  EXPECT_LT(decided, std::chrono::milliseconds(1000));

  app.folder().CopyIn(BuiltBinary(L"KivPlatform.exe"));
  ASSERT_EQ(app.api.ClientInit(), CLIENT_S_OK);
  ExpectCommandsAnswered(app.api);
  int32_t sessionValue = kUntouched;
  EXPECT_EQ(app.api.ClientCommand2(&sessionValue), CLIENT_S_OK);
  EXPECT_EQ(sessionValue, 1);
  EXPECT_EQ(app.Alive(), 1);
  EXPECT_EQ(app.Starts(), 1u);

  // The session lives until the third release.
  for (int release = 0; release < 2; ++release) EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(RunCommand(app.api, 7).result, CLIENT_S_OK);
  EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(RunCommand(app.api, 7).result, CLIENT_E_CALL_FAILED);
}

// Each try waits 1.5 s. A platform that never creates its mutex is ended at
// the end of its try, so every try starts one and none is left running; one
// that holds its mutex without becoming ready is left alone and waited for
// by the later tries.
TEST(ConnectRecovery, ATryThatRanOutEndsTheProcessItStartedUnlessItHoldsThePlatformMutex) {
  struct Case {
    const char* name;
    const wchar_t* behaviour;
    size_t starts;
    size_t runningAfter;
  };
  const Case cases[] = {
      {"never creates its mutex", L"start-delay-ms=600000", 3, 0},
      {"holds its mutex, never ready", L"never-ready;first-client-ms=60000", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app({L"kivclient_testhooks.dll", c.behaviour});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    ASSERT_TRUE(app.SetSessionTimings(1500, 3, 250));

    EXPECT_EQ(app.api.ClientInit(), CLIENT_E_PLATFORM_NOT_READY);
    EXPECT_EQ(app.folder().RunningProcesses().size(), c.runningAfter);
    EXPECT_EQ(app.Starts(), c.starts);
    EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
  }
}

// The platform is terminated while command 0 is in flight (it answers the
// connect 1.5 s late). The connect finds it gone, starts a successor in its
// next try and registers there, also when the successor takes longer than
// an answer slice to come up: the dead platform left its ready event set,
// which must not pass for the successor's.
TEST(ConnectRecovery, CommandZeroThatMeetsADyingPlatformIsSentToItsSuccessor) {
  struct Case {
    const char* name;
    const wchar_t* behaviour;
  };
  const Case cases[] = {
      {"successor ready at once", L"answer-delay-ms=1500@0"},
      {"successor slower than an answer slice", L"answer-delay-ms=1500@0;start-delay-ms=1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app({L"kivclient_testhooks.dll", c.behaviour});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    ASSERT_TRUE(app.SetSessionTimings(10000, 3, 250));

    KIVRESULT initResult = CLIENT_E_NOT_INITIALIZED;
    std::thread connect([&] { initResult = app.api.ClientInit(); });
    const bool commandZeroSeen = app.WaitForTrace(" command=0 ", kMustHappenMs);
    if (commandZeroSeen) {
      const std::vector<DWORD> platforms = app.folder().RunningProcesses();
      EXPECT_EQ(platforms.size(), 1u);
      for (DWORD id : platforms) {
        UniqueHandle platform(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        ASSERT_TRUE(platform);
        EXPECT_TRUE(::TerminateProcess(platform.get(), 9));
        EXPECT_EQ(::WaitForSingleObject(platform.get(), kMustHappenMs), WAIT_OBJECT_0);
      }
    }
    connect.join();
    ASSERT_TRUE(commandZeroSeen);

    EXPECT_EQ(initResult, CLIENT_S_OK);
    EXPECT_EQ(app.Starts(), 2u);
    EXPECT_EQ(app.Requests(0), 2u) << ReadWholeFile(app.TracePath());
    ExpectCommandsAnswered(app.api);
    EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
  }
}

}  // namespace
}  // namespace kiv::test
