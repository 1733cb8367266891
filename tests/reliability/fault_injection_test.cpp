// Faults of the peers, end to end through the shipped kivclient.dll (1,000 ms
// answer slice) and the reference platform: answers that break the
// protocol, a client process that dies holding the call lock, a platform
// that is slow but alive, one killed while a call waits (through the test
// library, for a shorter answer slice) and one restarted from outside while
// a call waits (through the test library, for a longer answer slice). Each
// case has a folder of its own, so its platform and call lock are its own.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "format/object_names.h"
#include "harness/bare_client.h"
#include "kivclient.h"
#include "support/event_state.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kMustHappenMs = 20000;

// The reference platform's garbage: byte i of the data field is
// (i * 167 + 0x5A) mod 256; the value at a byte offset reads four of them.
int32_t GarbageValueAt(uint32_t offset) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4; ++i) value |= ((offset + i) * 167u + 0x5Au) % 256u << (8 * i);
  return static_cast<int32_t>(value);
}

// Byte counts past the data field, none at all, noise in place of the
// values, and noise combined with the other faults. (Negative statuses and
// short answers for commands 1 to 7 are covered with the API tests.)
TEST(HostileAnswers, FailAsPromisedAndNeverReachPastTheDataField) {
  struct Case {
    const char* name;
    const wchar_t* behaviour;
    int command;
    KIVRESULT result;
    int32_t out1;
    int32_t out2;
    KIVRESULT nextResult = CLIENT_S_OK;  // of a command of another number afterwards
  };
  constexpr KIVRESULT kUnknownClient = static_cast<KIVRESULT>(0x80070490);
  const Case cases[] = {
      {"data_size 0xFFFFFFFF", L"data-size=0xFFFFFFFF@1", 1, CLIENT_E_CALL_FAILED, kUntouched, kUntouched},
      {"data_size 0xFFFFFFFF, command 6", L"data-size=0xFFFFFFFF@6", 6, CLIENT_E_CALL_FAILED, kUntouched,
       kUntouched},
      {"data_size 0, three outputs expected", L"data-size=0@1", 1, CLIENT_E_CALL_FAILED, kUntouched, kUntouched},
      {"data_size 0, one output expected", L"data-size=0@2", 2, CLIENT_E_CALL_FAILED, kUntouched, kUntouched},
      {"data_size exactly the data field: surplus ignored", L"data-size=1056@1", 1, CLIENT_S_OK, 42, 18},
      {"garbage with a fitting count: passed on as the platform's values", L"garbage@1", 1, GarbageValueAt(0),
       GarbageValueAt(4), GarbageValueAt(8)},
      {"garbage result, command 3", L"garbage@3", 3, GarbageValueAt(0), kUntouched, kUntouched},
      {"garbage and data_size 0xFFFFFFFF", L"garbage@1;data-size=0xFFFFFFFF@1", 1, CLIENT_E_CALL_FAILED,
       kUntouched, kUntouched},
      {"garbage and a negative status", L"garbage@1;status=-3@1", 1, CLIENT_E_CALL_FAILED, kUntouched,
       kUntouched},
      {"garbage, one value short: the whole ones are stored", L"garbage@1;few-values@1", 1, CLIENT_E_CALL_FAILED,
       GarbageValueAt(4), kUntouched},
      // The platform carried the connect out and registered this process;
      // only the count of its answer was wrong.
      {"connect answered with data_size 0xFFFFFFFF", L"data-size=0xFFFFFFFF@0", 0, CLIENT_E_CALL_FAILED, kUntouched,
       kUntouched},
      {"connect refused with a negative status", L"status=-1@0", 0, CLIENT_E_CALL_FAILED, kUntouched, kUntouched,
       kUnknownClient},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app({L"kivclient.dll", c.behaviour});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientLibrary& api = app.api;
    if (c.command != 0) {
      ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
    }

    const CallOutcome o = RunCommand(api, c.command);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.out1, c.out1);
    EXPECT_EQ(o.out2, c.out2);

    // The exchange ended cleanly: the lock is free and the next exchange is
    // answered as usual.
    EXPECT_TRUE(app.CallLockIsFree());
    const int next = c.command == 3 ? 7 : 3;
    EXPECT_EQ(RunCommand(api, next).result, c.nextResult) << "command " << next << " afterwards";
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  }
}

void EndTheOnePlatform(const LoadedClient& app);

std::wstring UniqueEventName() {
  static std::atomic<unsigned> counter{0};
  return L"Kiv-Test-LockHeld-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
}

// A client process is terminated while it holds the call lock, at each
// point of an exchange; the next caller, in this process, takes the lock
// abandoned, and what it gets is the answer to its own request: the
// platform saw that request once and carried it out, and the ended
// client's request reached the platform only where it was signalled. The
// test library's 250 ms slice makes the wait for an answer owed to the ended
// client 2.5 s at most; the late answers (1.5 s) outlast the one slice that
// used to be waited.
TEST(AbandonedCallLock, NextCallerInAnotherProcessProceedsWithItsOwnAnswer) {
  enum class Holder {
    kLockByName,     // the lock taken by its name, no exchange under way
    kByHand,         // an exchange by hand up to a stage
    kInsideConnect,  // ClientInit, ended once the platform has its command 0 or has started
    kInsideCall,     // ClientCommand5, ended once the platform has its request
  };
  struct Case {
    const char* name;
    Holder holder;
    const wchar_t* stage;  // kByHand only
    const wchar_t* behaviour;
    size_t endedRequestsServed;  // command 1 with 4321,1234
    size_t connectsServed = 1;   // command 0 of either client, on every platform
  };
  const Case cases[] = {
      {"killed holding the lock by its name", Holder::kLockByName, L"", L"", 0},
      {"killed before signalling", Holder::kByHand, L"written", L"", 0},
      {"killed after signalling, its answer unread", Holder::kByHand, L"signalled", L"", 1},
      {"killed after signalling, while the platform works", Holder::kByHand, L"signalled",
       L"answer-delay-ms=1500@1", 1},
      {"killed after its answer", Holder::kByHand, L"answered", L"", 1},
      {"killed inside a call answered late", Holder::kInsideCall, L"", L"answer-delay-ms=1500@5", 0, 2},
      {"killed inside ClientInit, while the platform works on command 0", Holder::kInsideConnect, L"",
       L"answer-delay-ms=1500@0", 0, 3},
      {"killed inside ClientInit, waiting for a platform that becomes ready late", Holder::kInsideConnect, L"",
       L"ready-delay-ms=2000", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app({L"kivclient_testhooks.dll", c.behaviour});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    ASSERT_TRUE(app.SetSessionTimings(60000, 3, 250));
    const ClientLibrary& api = app.api;
    const std::wstring folder = app.folder().path().wstring();
    const auto holderOutput = app.folder() / L"holder-output.txt";
    // The holder runs the shipped library from the same folder.
    if (c.holder == Holder::kInsideConnect || c.holder == Holder::kInsideCall)
      app.folder().CopyIn(BuiltBinary(L"kivclient.dll"));
    // The next caller's session exists throughout, holding the call lock's
    // name: a lock whose only holder ends is gone, not abandoned.
    ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
    // The connect that waits for a platform becoming ready starts it.
    if (std::wstring(c.behaviour).find(L"ready-delay") != std::wstring::npos) {
      ASSERT_NO_FATAL_FAILURE(EndTheOnePlatform(app));
    }

    std::unique_ptr<ChildProcess> holder;
    const std::wstring heldName = UniqueEventName();
    UniqueHandle held(::CreateEventW(nullptr, TRUE, FALSE, heldName.c_str()));
    switch (c.holder) {
      case Holder::kLockByName:
      case Holder::kByHand: {
        std::vector<std::wstring> arguments{L"lock", folder, heldName};
        if (c.holder == Holder::kByHand) arguments = {L"exchange", folder, c.stage, heldName};
        holder = std::make_unique<ChildProcess>(HelperProgram(L"kiv_lock_holding_client.exe"), arguments,
                                                holderOutput);
        ASSERT_EQ(::WaitForSingleObject(held.get(), kMustHappenMs), WAIT_OBJECT_0) << holder->Output();
        if (std::wstring(c.behaviour).find(L"answer-delay") != std::wstring::npos) {
          // The trace line is written before the delayed answer.
          ASSERT_TRUE(app.WaitForTrace(" command=1 size=8 inputs=4321,1234 ", kMustHappenMs));
        }
        break;
      }
      case Holder::kInsideConnect: {
        holder = std::make_unique<ChildProcess>(HelperProgram(L"kiv_lock_holding_client.exe"),
                                                std::vector<std::wstring>{L"init", folder}, holderOutput);
        // The connect takes the call lock before it starts the platform.
        const bool lateCommandZero = std::wstring(c.behaviour).find(L"@0") != std::wstring::npos;
        const std::string awaited =
            lateCommandZero ? " command=0 size=8 inputs=" + std::to_string(::GetProcessId(holder->handle())) + ","
                            : std::string(" start ");
        ASSERT_TRUE(app.WaitForTrace(awaited, kMustHappenMs)) << holder->Output();
        break;
      }
      case Holder::kInsideCall: {
        holder = std::make_unique<ChildProcess>(HelperProgram(L"kiv_lock_holding_client.exe"),
                                                std::vector<std::wstring>{L"call", folder, L"5"}, holderOutput);
        const std::string request =
            " command=5 size=4 inputs=" + std::to_string(::GetProcessId(holder->handle())) + " ";
        ASSERT_TRUE(app.WaitForTrace(request, kMustHappenMs)) << holder->Output();
        break;
      }
    }
    ASSERT_TRUE(::TerminateProcess(holder->handle(), 9));
    ASSERT_TRUE(holder->Wait(kMustHappenMs));

    const auto start = Clock::now();
    const bool connectsAgain = c.holder == Holder::kInsideConnect;
    if (connectsAgain) {
      ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
    }
    ExpectCommandsAnswered(api);
    int32_t sessionValue = kUntouched;
    EXPECT_EQ(api.ClientCommand2(&sessionValue), CLIENT_S_OK);
    // The first client of each platform gets 1.
    EXPECT_EQ(sessionValue, 1) << "the session value of another client";
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::cout << c.name << ": the next caller was answered after " << elapsed.count() << " ms\n";

    EXPECT_EQ(app.CountTrace(" command=1 size=8 inputs=1000,-58 "), 1u) << ReadWholeFile(app.TracePath());
    EXPECT_EQ(app.CountTrace(" command=7 size=4 inputs=" + std::to_string(::GetCurrentProcessId()) + " "), 1u);
    EXPECT_EQ(app.CountTrace(" command=1 size=8 inputs=4321,1234 "), c.endedRequestsServed);
    // Nothing but the requests sent: no answer served back as a request.
    EXPECT_EQ(app.Requests(0), c.connectsServed);
    EXPECT_EQ(app.CountTrace(" refused="), 0u) << ReadWholeFile(app.TracePath());
    EXPECT_TRUE(app.CallLockIsFree());
    if (connectsAgain) {
      EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    }
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  }
}

void EndTheOnePlatform(const LoadedClient& app) {
  const std::vector<DWORD> platforms = app.folder().RunningProcesses();
  ASSERT_EQ(platforms.size(), 1u);
  UniqueHandle platform(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, platforms[0]));
  ASSERT_TRUE(platform);
  ASSERT_TRUE(::TerminateProcess(platform.get(), 9));
  ASSERT_EQ(::WaitForSingleObject(platform.get(), kMustHappenMs), WAIT_OBJECT_0);
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kMustHappenMs);
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A request signalled to a platform that is gone before it took it must not
// be served by the platform started next, least of all while that one's
// first connect is under way. Two resets see to it: the failing call's own,
// and the connect's before it starts a platform. Each case leaves only one
// of them to act.
TEST(PlatformGone, ARequestThatFailedNeverReachesTheNextPlatform) {
  enum class Failed {
    kOwnCall,              // this client's command 3 finds the platform gone
    kClientEndedWaiting,   // another client process ends inside command 3
  };
  enum class Next { kStartedByConnect, kStartedByHand };
  struct Case {
    const char* name;
    Failed failed;
    Next next;
  };
  const Case cases[] = {
      {"own call failed, the next connect starts a platform", Failed::kOwnCall, Next::kStartedByConnect},
      {"own call failed, a platform started by hand", Failed::kOwnCall, Next::kStartedByHand},
      {"a client ended while it waited, the next connect starts a platform", Failed::kClientEndedWaiting,
       Next::kStartedByConnect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The waiting client runs the test library for its long answer slice.
    const bool otherClient = c.failed == Failed::kClientEndedWaiting;
    LoadedClient app({otherClient ? L"kivclient_testhooks.dll" : L"kivclient.dll", L"idle-exit-ms=never"});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientLibrary& api = app.api;
    // This client's session keeps the channel's objects, and so a signal
    // left in the request event, while no platform runs.
    ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);

    std::unique_ptr<ChildProcess> waiter;
    UniqueHandle go;
    if (otherClient) {
      const std::wstring goName = UniqueEventName();
      go.reset(::CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
      ASSERT_TRUE(go);
      waiter = std::make_unique<ChildProcess>(
          HelperProgram(L"kiv_lock_holding_client.exe"),
          std::vector<std::wstring>{L"call-on-event", app.folder().path().wstring(), L"3", goName},
          app.folder() / L"waiter-output.txt");
      ASSERT_TRUE(WaitUntil([&] { return waiter->Output().find("init_result=") != std::string::npos; }));
      ASSERT_NE(waiter->Output().find("init_result=0x00000000"), std::string::npos) << waiter->Output();
    }
    ASSERT_NO_FATAL_FAILURE(EndTheOnePlatform(app));

    if (otherClient) {
      UniqueHandle request(::OpenEventW(kEventQueryState, FALSE,
                                        MakeObjectName(ObjectRole::kRequestEvent, app.PlatformPath()).c_str()));
      ASSERT_TRUE(request);
      ASSERT_TRUE(::SetEvent(go.get()));
      ASSERT_TRUE(WaitUntil([&] { return IsEventSignalled(request.get()); })) << waiter->Output();
      ASSERT_TRUE(::TerminateProcess(waiter->handle(), 9));
      ASSERT_TRUE(waiter->Wait(kMustHappenMs));
      ASSERT_TRUE(IsEventSignalled(request.get())) << "the request was withdrawn before the client ended";
    } else {
      EXPECT_EQ(api.ClientCommand3(), CLIENT_E_CALL_FAILED);
    }
    UniqueHandle byHand;
    if (c.next == Next::kStartedByHand) {
      byHand = StartPlatform(app.PlatformPath(), L"", L"trace=" + app.TracePath());
      ASSERT_TRUE(byHand);
      ASSERT_TRUE(WaitUntil([&] { return app.CountTrace(" ready ") == 2; }));
    }

    ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientCommand5(), CLIENT_S_OK);

    EXPECT_EQ(app.Starts(), 2u);
    // A connect of this client to each platform, the other client's to the
    // first, and command 5, and nothing else: no command 3, no request read
    // from an area in the middle of being written.
    EXPECT_EQ(app.CountTrace(" request "), otherClient ? 4u : 3u) << ReadWholeFile(app.TracePath());
    EXPECT_EQ(app.CountTrace(" command=3 "), 0u);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  }
}

// A platform killed while it holds a request fails the waiting call at the
// caller's next check of the platform mutex: within one answer slice of the
// death, the bound the caller is promised. The slice is short here, so that
// a wait of several slices before the check stands out from the time the
// kill itself takes.
TEST(PlatformGone, ACallFailsWithinOneAnswerSliceOfTheKill) {
  constexpr uint32_t kSliceMs = 500;
  LoadedClient app({L"kivclient_testhooks.dll", L"answer-delay-ms=60000@5"});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  ASSERT_TRUE(app.SetSessionTimings(60000, 3, kSliceMs));
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  const std::vector<DWORD> platforms = app.folder().RunningProcesses();
  ASSERT_EQ(platforms.size(), 1u);
  UniqueHandle platform(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, platforms[0]));
  ASSERT_TRUE(platform);

  KIVRESULT lost = CLIENT_S_OK;
  Clock::time_point returned;
  std::thread caller([&] {
    lost = api.ClientCommand5();
    returned = Clock::now();
  });
  // The platform has taken the request and holds it for a minute.
  const bool taken = app.WaitForTrace(" command=5 ", kMustHappenMs);
  EXPECT_TRUE(taken);
  EXPECT_TRUE(::TerminateProcess(platform.get(), 9));
  EXPECT_EQ(::WaitForSingleObject(platform.get(), kMustHappenMs), WAIT_OBJECT_0);
  const auto died = Clock::now();
  caller.join();
  ASSERT_TRUE(taken);
  EXPECT_EQ(lost, CLIENT_E_CALL_FAILED);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(returned - died);
  std::cout << "the call failed " << waited.count() << " ms after the platform died (" << kSliceMs
            << " ms slice)\n";
  // One slice, and as much again for the kill and the wake-up under load.
  EXPECT_LT(waited, std::chrono::milliseconds(2 * kSliceMs));
  EXPECT_TRUE(app.CallLockIsFree());
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

// The platform takes a request and dies, and another of the same path is
// started by someone else (a watchdog, by hand) before the caller's next
// check of the platform mutex. The caller sees the mutex throughout, so
// without the new platform's refusal at start it would wait for as long as
// that platform lives, holding the call lock against every other client.
// The answer slice is 5 s here, so the new platform surely comes up within
// one.
TEST(WatchdogRestart, ACallLostWithThePlatformFailsAtOnceAndTheNextConnectWorks) {
  LoadedClient app({L"kivclient_testhooks.dll", L"exit-during-call@5"});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  ASSERT_TRUE(app.SetSessionTimings(60000, 3, 5000));
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  const std::vector<DWORD> platforms = app.folder().RunningProcesses();
  ASSERT_EQ(platforms.size(), 1u);
  UniqueHandle first(::OpenProcess(SYNCHRONIZE, FALSE, platforms[0]));
  ASSERT_TRUE(first);

  KIVRESULT lost = CLIENT_S_OK;
  Clock::time_point returned;
  std::thread caller([&] {
    lost = api.ClientCommand5();
    returned = Clock::now();
  });
  EXPECT_EQ(::WaitForSingleObject(first.get(), kMustHappenMs), WAIT_OBJECT_0);
  const auto restarted = Clock::now();
  // Without the refusal the caller would return only after this platform
  // leaves, 6 s after it became ready, at the next slice.
  UniqueHandle watchdogStarted = StartPlatform(
      app.PlatformPath(), L"", L"trace=" + app.TracePath() + L";first-client-ms=6000;check-interval-ms=50");
  caller.join();
  ASSERT_TRUE(watchdogStarted);
  EXPECT_EQ(lost, CLIENT_E_CALL_FAILED);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(returned - restarted);
  std::cout << "the lost call returned " << waited.count() << " ms after the second platform was started\n";
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  EXPECT_TRUE(app.CallLockIsFree());

  // The session lives on; a new connect registers with the new platform.
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  ExpectCommandsAnswered(api);
  EXPECT_EQ(app.Starts(), 2u) << "the library started a platform of its own";
  // Only the first platform saw the lost request.
  EXPECT_EQ(app.CountTrace(" command=5 "), 1u) << ReadWholeFile(app.TracePath());
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

TEST(BusyPlatform, AnAnswerFiveSecondsLateIsWaitedFor) {
  LoadedClient app({L"kivclient.dll", L"answer-delay-ms=5000@1"});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);

  const auto start = Clock::now();
  int32_t out1 = kUntouched;
  int32_t out2 = kUntouched;
  EXPECT_EQ(api.ClientCommand1(7, 5, &out1, &out2), CLIENT_S_OK);
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(out1, 12);
  EXPECT_EQ(out2, 2);
  // Five answer slices passed with the platform alive: none of them ended
  // the call.
  EXPECT_GE(elapsed, std::chrono::milliseconds(4950));
  int32_t alive = 0;
  EXPECT_EQ(api.ClientIsPlatformAlive(&alive), CLIENT_S_OK);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

}  // namespace
}  // namespace kiv::test
