// The ten exported functions end to end: the test build of the library
// (kivclient_testhooks.dll) and the reference platform, copied into a folder
// of the test's own and loaded from there, so that the platform path and
// every kernel object named after it belong to this test alone.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "format/object_names.h"
#include "kivclient.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

using Clock = std::chrono::steady_clock;

// The test library, whose waits a test may shorten.
LoadedClient::Options TestLibrary(const wchar_t* platformBehaviour = L"", bool platformCannotStart = false) {
  // The behaviour text holds settings parted by semicolons. In the cases below the number after @
  // matches the command under test: status=-1@2 goes with command 2.
  return {L"kivclient_testhooks.dll", platformBehaviour, platformCannotStart};
}

// The same table runs without and with a session. Without one a valid call returns
// CLIENT_E_CALL_FAILED, so CLIENT_E_INVALIDARG there shows that the pointer check comes before the
// session lookup.
TEST(ClientApi, NullResultPointersAreRejectedBeforeAnythingElse) {
  LoadedClient app(TestLibrary());
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  struct Case {
    const char* name;
    std::function<KIVRESULT(int32_t& other)> call;  // other: an output that must stay untouched
  };
  // Where one of two pointers is null, the valid one goes to other, which catches a library that
  // writes it before checking its neighbour.
  const std::vector<Case> cases = {
      {"ClientIsPlatformAlive(null)", [&](int32_t&) { return api.ClientIsPlatformAlive(nullptr); }},
      {"ClientCommand1 out1 null", [&](int32_t& other) { return api.ClientCommand1(1, 2, nullptr, &other); }},
      {"ClientCommand1 out2 null", [&](int32_t& other) { return api.ClientCommand1(1, 2, &other, nullptr); }},
      {"ClientCommand1 both null", [&](int32_t&) { return api.ClientCommand1(1, 2, nullptr, nullptr); }},
      {"ClientCommand2(null)", [&](int32_t&) { return api.ClientCommand2(nullptr); }},
      {"ClientCommand4(null)", [&](int32_t&) { return api.ClientCommand4(nullptr); }},
      {"ClientCommand6(null)", [&](int32_t&) { return api.ClientCommand6(nullptr); }},
  };
  auto checkAll = [&](const char* phase) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(phase) + ": " + c.name);
      int32_t other = kUntouched;
      EXPECT_EQ(c.call(other), CLIENT_E_INVALIDARG);
      EXPECT_EQ(other, kUntouched);
    }
  };

  checkAll("no session");
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  // Counted after ClientInit, whose registration is itself a request and would otherwise appear as
  // a difference.
  const size_t requestsBefore = app.CountTrace(" request ");
  checkAll("with a session");
  EXPECT_EQ(app.CountTrace(" request "), requestsBefore) << "a rejected call reached the platform";
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

// Both sides of a session's life must look alike: Alive gives 0, and a command with valid pointers
// fails without writing through them. After the last ClientUninit this holds even if the platform
// process still runs, since no session is left to ask through.
TEST(ClientApi, WithoutASessionCommandsFailAndTouchNothing) {
  LoadedClient app(TestLibrary());
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  auto checkNoSession = [&](const char* phase) {
    EXPECT_EQ(app.Alive(), 0) << phase;
    for (int command = 1; command <= 7; ++command) {
      SCOPED_TRACE(std::string(phase) + ": command " + std::to_string(command));
      CallOutcome o = RunCommand(api, command);
      EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
      EXPECT_EQ(o.out1, kUntouched);
      EXPECT_EQ(o.out2, kUntouched);
    }
  };

  checkNoSession("before any ClientInit");
  EXPECT_EQ(app.Starts(), 0u) << "nothing may start the platform before ClientInit";
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  checkNoSession("after the last ClientUninit");
}

// The count goes 0, 0 (the release at 0), 1, 2, 1, 0. The session lives while it is 1 or 2, so one
// release must not end what another ClientInit still holds.
TEST(ClientApi, ReferenceCountKeepsTheSessionUntilTheLastUninit) {
  LoadedClient app(TestLibrary());
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;

  // An unbalanced uninit changes nothing: the next init still counts from 1.
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 0);

  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  // The second ClientInit connects through the session already built: it finds the platform
  // running, so it starts nothing, but still sends command 0.
  EXPECT_EQ(app.Starts(), 1u) << "a running, ready platform is not started again";
  EXPECT_EQ(app.Requests(0), 2u) << "every ClientInit registers anew";

  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 1);
  EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);

  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 0);
  EXPECT_EQ(api.ClientCommand3(), CLIENT_E_CALL_FAILED);
}

TEST(ClientApi, CommandsCarryTheirArgumentsAndResults) {
  LoadedClient app(TestLibrary());
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 1);

  int32_t out1 = kUntouched;
  int32_t out2 = kUntouched;
  // 942 is 1000 + (-58) and 1058 is 1000 - (-58). Swapped inputs would give -1058 in out2, and
  // swapped outputs would trade the two values.
  EXPECT_EQ(api.ClientCommand1(1000, -58, &out1, &out2), CLIENT_S_OK);
  EXPECT_EQ(out1, 942);
  EXPECT_EQ(out2, 1058);

  // The first client of a fresh platform gets session value 1.
  for (int command = 2; command <= 7; ++command) {
    SCOPED_TRACE("command " + std::to_string(command));
    CallOutcome o = RunCommand(api, command);
    EXPECT_EQ(o.result, CLIENT_S_OK);
    // Commands 2, 4 and 6 return the session value through out1; 3, 5 and 7 have no output, so
    // out1 keeps kUntouched.
    EXPECT_EQ(o.out1, command % 2 == 0 ? 1 : kUntouched);
    // Each of these commands sends a single four-byte input, the calling process's id. The space
    // after the id ends the match, so id 12 is not found in 123.
    EXPECT_EQ(app.CountTrace(" command=" + std::to_string(command) + " size=4 inputs=" +
                             std::to_string(::GetCurrentProcessId()) + " "),
              1u);
  }
  // The registration sends two values, hence size 8: the process id and the id of the thread that
  // called ClientInit, which is this one. One ClientInit leaves one such line.
  EXPECT_EQ(app.CountTrace(" command=0 size=8 inputs=" + std::to_string(::GetCurrentProcessId()) + "," +
                           std::to_string(::GetCurrentThreadId()) + " "),
            1u);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

// An answered command returns the platform's number as it is, even a failing one, and its outputs
// are still stored: command 1 with result 7 delivers 42 and 18.
TEST(ClientApi, PlatformResultsArePassedOnUnchanged) {
  LoadedClient app(TestLibrary(L"result=0x80004005@3;result=7@1;result=-2@2;result=0x40000001@7"));
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  struct Case {
    int command;
    KIVRESULT result;
    int32_t out1;
    int32_t out2;
  };
  for (const Case& c : {Case{3, static_cast<KIVRESULT>(0x80004005), kUntouched, kUntouched},
                        Case{1, 7, 42, 18},
                        // The session value is stored whatever the result.
                        Case{2, -2, 1, kUntouched},
                        Case{7, 0x40000001, kUntouched, kUntouched}}) {
    SCOPED_TRACE("command " + std::to_string(c.command));
    CallOutcome o = RunCommand(api, c.command);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.out1, c.out1);
    EXPECT_EQ(o.out2, c.out2);
  }
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

// Unlike a failing platform result, a failed exchange makes the library return its own
// CLIENT_E_CALL_FAILED. Outputs are filled in order as far as the answer reaches: for command 1 a
// short answer still stores 42 in out1 and leaves out2, while a negative status or an oversized
// data_size stores nothing.
TEST(ClientApi, FailedExchangesLeaveOutputsAsTheAnswerLeftThem) {
  struct Case {
    const char* name;
    const wchar_t* behaviour;
    int command;
    int32_t out1;
    int32_t out2;
  };
  // The two sizes strain the check differently: 1057 merely exceeds the data field, while
  // 0xFFFFFFF0 is so large that adding 16 in 32 bits wraps to 0, so a sum taken before the
  // comparison could look small.
  const Case cases[] = {
      {"negative status, command 1", L"status=-1@1", 1, kUntouched, kUntouched},
      {"negative status, command 2", L"status=-1@2", 2, kUntouched, kUntouched},
      {"negative status, command 5", L"status=-5@5", 5, kUntouched, kUntouched},
      {"short answer stores what was present", L"few-values@1", 1, 42, kUntouched},
      {"short answer, command 6", L"few-values@6", 6, kUntouched, kUntouched},
      {"data_size past the data field", L"data-size=1057@4", 4, kUntouched, kUntouched},
      {"data_size far past the area", L"data-size=0xFFFFFFF0@1", 1, kUntouched, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app(TestLibrary(c.behaviour));
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientLibrary& api = app.api;
    ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
    CallOutcome o = RunCommand(api, c.command);
    EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
    EXPECT_EQ(o.out1, c.out1);
    EXPECT_EQ(o.out2, c.out2);
    // A failed exchange leaves the session as it was.
    EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);
    // A failed exchange must still release the call lock, or later calls, from this or another
    // process, would wait for it.
    EXPECT_TRUE(app.CallLockIsFree());
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  }
}

// A kernel object that takes one of the session's names before the session
// is built. An object of another kind is refused on every system; a section
// smaller than the call area is not among the cases, because Wine rounds it
// up to a whole page and maps the area from it.
using Squatter = std::function<UniqueHandle(const std::wstring& platformPath)>;

// A name already taken by an object of another kind makes the build fail. The failure is kept for
// as long as a reference exists: with the count at 1 and then 2 ClientInit returns
// CLIENT_E_NOT_INITIALIZED, two releases bring it to 0, and the next ClientInit builds a new
// session.
TEST(ClientApi, AFailedInitialisationFailsEveryCallUntilAllReferencesAreGone) {
  struct Case {
    const char* name;
    Squatter squat;
  };
  const Case cases[] = {
      {"a mutex under the call area's name",
       [](const std::wstring& path) {
         return UniqueHandle(
             ::CreateMutexW(nullptr, FALSE, MakeObjectName(ObjectRole::kCallArea, path).c_str()));
       }},
      {"a mutex under the response event's name",
       [](const std::wstring& path) {
         return UniqueHandle(
             ::CreateMutexW(nullptr, FALSE, MakeObjectName(ObjectRole::kResponseEvent, path).c_str()));
       }},
      {"a mutex under the request event's name",
       [](const std::wstring& path) {
         return UniqueHandle(
             ::CreateMutexW(nullptr, FALSE, MakeObjectName(ObjectRole::kRequestEvent, path).c_str()));
       }},
      {"an event under the call lock's name",
       [](const std::wstring& path) {
         // The call lock is itself a mutex, so a squatting mutex would simply be opened and
         // shared; an event is the wrong kind here and makes CreateMutexW fail.
         return UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, MakeObjectName(ObjectRole::kCallLock, path).c_str()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app(TestLibrary());
    // The names are formed from the platform path, which is known before loading, so the squatter
    // is in place before ClientInit creates anything.
    UniqueHandle squatter = c.squat(app.PlatformPath());
    ASSERT_TRUE(squatter);
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientLibrary& api = app.api;

    EXPECT_EQ(api.ClientInit(), CLIENT_E_NOT_INITIALIZED);
    for (int command = 1; command <= 7; ++command) {
      SCOPED_TRACE("command " + std::to_string(command));
      CallOutcome o = RunCommand(api, command);
      EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
      EXPECT_EQ(o.out1, kUntouched);
      EXPECT_EQ(o.out2, kUntouched);
    }
    EXPECT_EQ(app.Alive(), 0);
    // The failed session stays while it is referenced, even once the name
    // is free again.
    squatter.reset();
    EXPECT_EQ(api.ClientInit(), CLIENT_E_NOT_INITIALIZED);
    EXPECT_EQ(app.Starts(), 0u);

    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientInit(), CLIENT_S_OK) << "the next session is built afresh";
    EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  }
}

// The platform exits without answering command 5. The call waits in slices and looks between them
// whether the platform still lives, so it fails at the end of a slice rather than at once.
TEST(ClientApi, PlatformEndingWhileACallWaitsFailsItAboutOneSecondLater) {
  LoadedClient app(TestLibrary(L"exit-during-call@5"));
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);

  // The shipped answer slice of 1,000 ms bounds the wait after the platform
  // has gone.
  const auto start = Clock::now();
  EXPECT_EQ(api.ClientCommand5(), CLIENT_E_CALL_FAILED);
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LE(elapsed, std::chrono::milliseconds(2500));
  EXPECT_TRUE(app.CallLockIsFree());
  // The session still exists here; Alive gives 0 because the platform is gone.
  EXPECT_EQ(app.Alive(), 0);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

// What an application does after CLIENT_E_CALL_FAILED with the platform
// gone: the library restarts nothing by itself, and a new ClientInit, on
// top of the reference it holds or after balancing it, starts the platform
// anew. The shipped library, with its shipped waits.
TEST(ClientApi, AfterThePlatformIsKilledCallsFailUntilANewClientInitStartsItAgain) {
  struct Case {
    const char* name;
    bool uninitFirst;
  };
  for (const Case& c : {Case{"ClientInit on top of the reference held", false},
                        Case{"ClientUninit, then ClientInit", true}}) {
    SCOPED_TRACE(c.name);
    LoadedClient app(LoadedClient::Options{L"kivclient.dll", L""});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientLibrary& api = app.api;
    ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);
    const std::vector<DWORD> platforms = app.folder().RunningProcesses();
    ASSERT_EQ(platforms.size(), 1u);
    UniqueHandle platform(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, platforms[0]));
    ASSERT_TRUE(platform);
    ASSERT_TRUE(::TerminateProcess(platform.get(), 0xDEAD));
    // TerminateProcess only begins the ending. Without this wait the first call could still find
    // the platform's objects in place.
    ASSERT_EQ(::WaitForSingleObject(platform.get(), 10000), WAIT_OBJECT_0);

    for (const char* call : {"first call after the kill", "second call after the kill"}) {
      const auto start = Clock::now();
      EXPECT_EQ(api.ClientCommand3(), CLIENT_E_CALL_FAILED) << call;
      EXPECT_LE(Clock::now() - start, std::chrono::milliseconds(2500)) << call;
    }
    EXPECT_EQ(app.Alive(), 0);
    EXPECT_EQ(app.Starts(), 1u) << "a failed call started a platform";

    // With the release the count goes 1, 0, 1 and a new session is built; without it the count
    // goes 1, 2 and the existing session connects again.
    if (c.uninitFirst) {
      EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    }
    const auto start = Clock::now();
    EXPECT_EQ(api.ClientInit(), CLIENT_S_OK);
    std::cout << c.name << ": ClientInit took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
              << " ms, the platform started anew\n";
    EXPECT_EQ(app.Starts(), 2u);
    EXPECT_EQ(app.Requests(0), 2u) << "the new platform has the process registered";
    EXPECT_EQ(app.Alive(), 1);
    int32_t value = kUntouched;
    EXPECT_EQ(api.ClientCommand2(&value), CLIENT_S_OK);
    EXPECT_EQ(value, 1) << "the new platform's session value";
    EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    if (!c.uninitFirst) {
      EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    }
    EXPECT_EQ(app.Alive(), 0);
  }
}

// The counterpart to the platform that ends: a delay of 3,000 ms outlasts the 1,000 ms slice about
// three times, yet the call goes on waiting because the platform still lives.
TEST(ClientApi, BusyPlatformIsWaitedFor) {
  LoadedClient app(TestLibrary(L"answer-delay-ms=3000@5"));
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);

  const auto start = Clock::now();
  EXPECT_EQ(api.ClientCommand5(), CLIENT_S_OK);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

}  // namespace
}  // namespace kiv::test
