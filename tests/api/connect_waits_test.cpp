// How long ClientInit waits for a platform, end to end against the
// reference platform. A try of the connect ends early once no platform can
// become ready in it; a platform that holds its mutex, or a process the
// library started that is still coming up, is waited for. The shipped
// library (60 s waits) shows the early ends in seconds; the test library
// shortens the waits where a case runs them out.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "base/unique_handle.h"
#include "format/object_names.h"
#include "kivclient.h"
#include "support/denied_mutex.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// True when no object of the role's kind exists under its name for path.
bool NoObjectNamedAfter(ObjectRole role, const std::wstring& path) {
  const std::wstring name = MakeObjectName(role, path);
  UniqueHandle opened;
  switch (role) {
    case ObjectRole::kPlatformMutex:
    case ObjectRole::kCallLock: opened.reset(::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())); break;
    case ObjectRole::kCallArea: opened.reset(::OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str())); break;
    default: opened.reset(::OpenEventW(SYNCHRONIZE, FALSE, name.c_str())); break;
  }
  return !opened && ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Every call of a session without a platform fails at once, as without a
// session.
void ExpectCallsFail(const LoadedClient& app) {
  for (int command = 1; command <= 7; ++command) {
    SCOPED_TRACE("command " + std::to_string(command));
    const CallOutcome o = RunCommand(app.api, command);
    EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
    EXPECT_EQ(o.out1, kUntouched);
  }
  EXPECT_EQ(app.Alive(), 0);
}

TEST(ConnectWaits, ShippedLibraryGivesUpWithinSecondsWhenNoPlatformCanRun) {
  struct Case {
    const char* name;
    LoadedClient::Options app;
    bool removePlatform;  // the folder keeps no KivPlatform.exe
    milliseconds atMost;
    size_t starts;
  };
  const Case cases[] = {
      // Nothing is found: the empty path names no object and starts nothing.
      {"no platform anywhere", {L"kivclient.dll", L"", true}, true, milliseconds(500), 0},
      {"not a program: every start fails at once", {L"kivclient.dll", L"", true}, false, milliseconds(1000), 0},
      {"ends at once: each try ends with it", {L"kivclient.dll", L"exit-at-start"}, false, milliseconds(20000), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app(c.app);
    if (c.removePlatform) std::filesystem::remove(app.PlatformPath());
    ASSERT_NO_FATAL_FAILURE(app.Load());

    const auto start = Clock::now();
    EXPECT_EQ(app.api.ClientInit(), CLIENT_E_PLATFORM_NOT_READY);
    const milliseconds elapsed = Since(start);
    EXPECT_LE(elapsed.count(), c.atMost.count());
    std::cout << c.name << ": ClientInit returned after " << elapsed.count() << " ms\n";

    if (c.removePlatform) {
      ExpectCallsFail(app);
      for (ObjectRole role : {ObjectRole::kPlatformMutex, ObjectRole::kCallLock, ObjectRole::kRequestEvent,
                              ObjectRole::kResponseEvent, ObjectRole::kCallArea, ObjectRole::kReadyEvent}) {
        SCOPED_TRACE("role " + std::to_string(static_cast<int>(role)));
        EXPECT_TRUE(NoObjectNamedAfter(role, L"")) << "an object is named after the empty path";
      }
    }
    EXPECT_EQ(app.Alive(), 0);
    EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
    app.WaitForPlatformsToEnd();
    EXPECT_EQ(app.Starts(), c.starts) << ReadWholeFile(app.TracePath());
  }
}

// Another process that holds a mutex under the platform's name.
enum class Rival {
  kNone,
  // Takes the mutex as soon as the started platform has written its start
  // line, so that the platform finds another instance running and leaves.
  kWinsTheStart,
  // Holds it from the beginning, denying this user all access, as a
  // platform running elevated or as another user.
  kDeniesAccess,
};

TEST(ConnectWaits, TryEndsOnlyWhenNoPlatformCanStillBecomeReady) {
  struct Case {
    const char* name;
    const wchar_t* behaviour;
    Rival rival;
    uint32_t readyWaitMs;
    uint32_t readyTries;
    KIVRESULT result;
    size_t starts;
    int32_t aliveAfterInit;
    milliseconds atLeast;
    bool platformEndsByItself;
  };
  const Case cases[] = {
      // Each wait must outlast the platform's own start, or the next try
      // rightly finds its mutex still absent.
      {"never ready, keeps its mutex: one start", L"never-ready;first-client-ms=never", Rival::kNone, 2000, 3,
       CLIENT_E_PLATFORM_NOT_READY, 1, 1, milliseconds(3 * 2000 - 50), false},
      {"ready within the second wait: one start", L"ready-delay-ms=2500", Rival::kNone, 2000, 3, CLIENT_S_OK, 1, 1,
       milliseconds(2000), false},
      // One try only, so that ending it early would fail the connect.
      {"slow to create its mutex: the running process is waited for", L"start-delay-ms=2500", Rival::kNone, 20000,
       1, CLIENT_S_OK, 1, 1, milliseconds(2500), false},
      {"lost to another instance: that one is waited for", L"start-delay-ms=1500", Rival::kWinsTheStart, 4000, 1,
       CLIENT_E_PLATFORM_NOT_READY, 1, 1, milliseconds(4000 - 50), true},
      {"a platform mutex this user may not open: waited for, never started", L"", Rival::kDeniesAccess, 500, 3,
       CLIENT_E_PLATFORM_NOT_READY, 0, 1, milliseconds(3 * 500 - 50), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app({L"kivclient_testhooks.dll", c.behaviour});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientLibrary& api = app.api;
    ASSERT_TRUE(app.SetSessionTimings(c.readyWaitMs, c.readyTries, 1000));
    const std::wstring platformMutexName = MakePlatformMutexName(app.PlatformPath());

    UniqueHandle rivalMutex;
    if (c.rival == Rival::kDeniesAccess) {
      rivalMutex = CreateMutexDenyingThisUser(platformMutexName);
      ASSERT_TRUE(rivalMutex);
      ASSERT_TRUE(OpeningIsDenied(platformMutexName)) << "this system grants the access anyway";
    }
    std::thread rival([&] {
      if (c.rival != Rival::kWinsTheStart) return;
      if (app.WaitForTrace(" start ", 20000)) rivalMutex.reset(::CreateMutexW(nullptr, FALSE, platformMutexName.c_str()));
    });

    const auto start = Clock::now();
    EXPECT_EQ(api.ClientInit(), c.result);
    const milliseconds elapsed = Since(start);
    rival.join();
    EXPECT_GE(elapsed.count(), c.atLeast.count());
    EXPECT_LE(elapsed.count(), c.readyWaitMs * c.readyTries + 5000u);
    EXPECT_EQ(app.Requests(0), c.result == CLIENT_S_OK ? 1u : 0u);
    // The reference is taken whatever the result: the session is there.
    EXPECT_EQ(app.Alive(), c.aliveAfterInit);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    EXPECT_EQ(app.Alive(), 0);

    // A platform still running has written its start line: it is alive or
    // it was ready.
    if (c.platformEndsByItself) app.WaitForPlatformsToEnd();
    EXPECT_EQ(app.Starts(), c.starts) << ReadWholeFile(app.TracePath());
    if (c.rival == Rival::kWinsTheStart) {
      EXPECT_EQ(app.CountTrace(" reason=already-running"), 1u);
    }
  }
}

// A platform that has reset its ready event to leave but still holds its
// mutex: the connect that finds it so waits only until the mutex has gone,
// and then starts the platform again.
TEST(ConnectWaits, PlatformThatIsLeavingIsStartedAgainOnceItsMutexHasGone) {
  constexpr DWORD kLeaveDelayMs = 3000;
  LoadedClient app(
      {L"kivclient.dll", L"idle-exit-ms=0;check-interval-ms=50;leave-delay-ms=" + std::to_wstring(kLeaveDelayMs)});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  ASSERT_EQ(api.ClientUninit(), CLIENT_S_OK);

  // With its last client gone the platform leaves: ready reset, mutex held.
  UniqueHandle readyEvent(
      ::OpenEventW(SYNCHRONIZE, FALSE, MakeObjectName(ObjectRole::kReadyEvent, app.PlatformPath()).c_str()));
  ASSERT_TRUE(readyEvent);
  const auto leaveStart = Clock::now();
  while (::WaitForSingleObject(readyEvent.get(), 0) == WAIT_OBJECT_0) {
    ASSERT_LT(Since(leaveStart).count(), 20000) << "the platform did not start leaving";
    ::Sleep(5);
  }
  UniqueHandle platformMutex(
      ::OpenMutexW(SYNCHRONIZE, FALSE, MakePlatformMutexName(app.PlatformPath()).c_str()));
  ASSERT_TRUE(platformMutex) << "the platform closed its mutex before the connect could find it leaving";
  platformMutex.reset();

  const auto start = Clock::now();
  EXPECT_EQ(api.ClientInit(), CLIENT_S_OK);
  const milliseconds elapsed = Since(start);
  std::cout << "ClientInit with a leaving platform returned after " << elapsed.count() << " ms\n";
  // The mutex goes within the leave delay; one answer slice later the
  // connect starts the next platform, not one whole 60 s wait later.
  EXPECT_LE(elapsed.count(), static_cast<long long>(kLeaveDelayMs + 8000));
  EXPECT_EQ(app.Starts(), 2u) << ReadWholeFile(app.TracePath());
  EXPECT_EQ(app.CountTrace(" reason=idle"), 1u);
  EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

}  // namespace
}  // namespace kiv::test
