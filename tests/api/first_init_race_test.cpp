// Threads that call while another thread's first ClientInit builds the
// session. The session pointer is published with release and read with
// acquire, so a call sees no session or a whole one; a data race on it
// shows under a race detector, not as a wrong result on the x86 machine
// Wine runs, so this test holds the outcomes to the contract: a documented
// code for every call, and a working session once ClientInit has returned.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kivclient.h"
#include "support/loaded_client.h"
#include "support/start_gate.h"

namespace kiv::test {
namespace {

// What one calling thread saw: the number of calls, those made after
// ClientInit had returned, and a line for each outcome the contract rules
// out.
struct CallerLog {
  size_t calls = 0;
  size_t callsAfterInit = 0;
  std::vector<std::string> faults;
};

// One call, chosen by turn: ClientIsPlatformAlive, then commands 1 to 7.
// Command 1 sends 30 and 12; a fresh platform gives its first client
// session value 1.
void CallOnce(const ClientLibrary& api, int turn, bool afterInit, CallerLog& log) {
  const int command = turn % 8;
  std::string fault;
  if (command == 0) {
    int32_t alive = kUntouched;
    const KIVRESULT result = api.ClientIsPlatformAlive(&alive);
    if (result != CLIENT_S_OK || (alive != 0 && alive != 1) || (afterInit && alive != 1)) {
      fault = "alive=" + std::to_string(alive);
    }
  } else {
    const CallOutcome o = RunCommand(api, command);
    const bool valueCommand = command % 2 == 0;
    if (o.result == CLIENT_S_OK) {
      const bool outputsRight = command == 1 ? o.out1 == 42 && o.out2 == 18
                                             : o.out1 == (valueCommand ? 1 : kUntouched) && o.out2 == kUntouched;
      if (!outputsRight) fault = "outputs " + std::to_string(o.out1) + "," + std::to_string(o.out2);
    } else if (o.result != CLIENT_E_CALL_FAILED || afterInit) {
      fault = "result " + std::to_string(o.result);
    } else if (o.out1 != kUntouched || o.out2 != kUntouched) {
      fault = "failed call wrote its outputs";
    }
  }
  ++log.calls;
  if (afterInit) ++log.callsAfterInit;
  if (!fault.empty() && log.faults.size() < 10) {
    log.faults.push_back("call " + std::to_string(command) + (afterInit ? " after" : " during") + " ClientInit: " + fault);
  }
}

TEST(SessionPointer, CallsRacingTheFirstClientInitGetDocumentedResults) {
  // The platform takes a second to become ready, so the calls overlap the
  // whole of ClientInit: before the session exists, while it is built, and
  // while it waits under the call lock.
  LoadedClient app({L"kivclient_testhooks.dll", L"ready-delay-ms=1000;idle-exit-ms=never"});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  // A call that takes the lock before the connect waits one answer slice.
  ASSERT_TRUE(app.SetSessionTimings(5000, 1, 100));
  const ClientLibrary& api = app.api;

  constexpr int kCallers = 8;
  constexpr size_t kCallsAfterInit = 50;
  std::atomic<bool> initReturned{false};
  StartGate gate;
  std::vector<CallerLog> logs(kCallers);
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      gate.Wait();
      CallerLog& log = logs[t];
      for (int turn = t; log.callsAfterInit < kCallsAfterInit; ++turn) CallOnce(api, turn, initReturned.load(), log);
    });
  }
  gate.Open();
  const KIVRESULT init = api.ClientInit();
  initReturned = true;
  for (std::thread& caller : callers) caller.join();

  EXPECT_EQ(init, CLIENT_S_OK);
  for (int t = 0; t < kCallers; ++t) {
    SCOPED_TRACE("caller " + std::to_string(t));
    const CallerLog& log = logs[t];
    EXPECT_GT(log.calls, log.callsAfterInit) << "no call overlapped ClientInit";
    for (const std::string& fault : log.faults) ADD_FAILURE() << fault;
  }
  EXPECT_EQ(app.Starts(), 1u);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

}  // namespace
}  // namespace kiv::test
