// kiv_soak_client: one client process of the soak.
//
//   kiv_soak_client.exe FOLDER CLIENT THREADS CALLS CYCLING_THREADS EVENT AFTER
//
// Loads FOLDER\kivclient.dll and takes one reference of its own for its whole
// run, then starts THREADS threads together; each makes CALLS library calls,
// every other one a ClientCommand1 whose inputs belong to this (CLIENT,
// thread, call) alone and the rest commands 2 to 7 and ClientIsPlatformAlive
// in turn. The first CYCLING_THREADS threads also run ClientInit and
// ClientUninit every 50 calls; the process's own reference keeps the session
// while they do. EVENT names an event that is set once AFTER calls of the
// process have returned (0: as soon as the threads run), so that a test can
// end the process at a chosen point of its run; "-" for none.
//
// Prints the tally of call_tally.h and:
//
//   command1_calls=N
//   inits=N, init_failures=N   the cycling threads' ClientInit calls
//   not_alive=N                ClientIsPlatformAlive calls that did not see 1
//   session_value=N            the value commands 2, 4 and 6 handed back
//
// A command 2, 4 or 6 whose session value differs from the first one seen
// counts as a wrong answer (this process stays registered, so the platform
// keeps its value across connects). Exit code 0 when every answer was right
// and nothing failed, 1 otherwise, 2 for bad arguments or a library that
// cannot be loaded, 3 when the first ClientInit failed.

#include <windows.h>

#include <atomic>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "kivclient.h"
#include "support/start_gate.h"
#include "reliability/call_tally.h"
#include "sample/client_library.h"

namespace kiv::test {
namespace {

constexpr int kCycleEvery = 50;
constexpr int32_t kUntouched = static_cast<int32_t>(0xA5A5A5A5);
constexpr int32_t kNoSessionValueYet = static_cast<int32_t>(0x5A5A5A5A);

struct ThreadTally {
  CallTally calls;
  int64_t command1Calls = 0;
  int64_t inits = 0;
  int64_t initFailures = 0;
  int64_t notAlive = 0;
};

class SoakWorkload {
 public:
  SoakWorkload(const ClientLibrary& library, uint32_t client, int callsPerThread, int cyclingThreads,
               HANDLE progressEvent, int64_t signalAfter)
      : library_(library),
        client_(client),
        callsPerThread_(callsPerThread),
        cyclingThreads_(cyclingThreads),
        progressEvent_(progressEvent),
        signalAfter_(signalAfter) {}

  void Run(uint32_t thread, ThreadTally& tally) {
    const bool cycles = static_cast<int>(thread) < cyclingThreads_;
    for (int call = 0; call < callsPerThread_; ++call) {
      if (cycles && call % kCycleEvery == kCycleEvery - 1) Cycle(tally);
      if (call % 2 == 0) {
        Command1(thread, static_cast<uint32_t>(call), tally);
      } else {
        OtherCall(call / 2 % 7, tally);
      }
      if (progressEvent_ != nullptr && ++completed_ == signalAfter_) ::SetEvent(progressEvent_);
    }
  }

  int32_t SessionValue() const { return sessionValue_.load(); }

 private:
  void Cycle(ThreadTally& tally) {
    ++tally.inits;
    if (library_.ClientInit() != CLIENT_S_OK) ++tally.initFailures;
    library_.ClientUninit();
  }

  void Command1(uint32_t thread, uint32_t call, ThreadTally& tally) {
    const Command1Inputs inputs = Command1Inputs::For(client_, thread, call);
    int32_t out1 = kUntouched;
    int32_t out2 = kUntouched;
    ++tally.command1Calls;
    const int64_t start = NowMicroseconds();
    const KIVRESULT result = library_.ClientCommand1(inputs.value1, inputs.value2, &out1, &out2);
    tally.calls.Record(result, inputs.IsAnswer(out1, out2), NowMicroseconds() - start);
  }

  // kind 0 to 5: commands 2 to 7; 6: ClientIsPlatformAlive.
  void OtherCall(int kind, ThreadTally& tally) {
    const int64_t start = NowMicroseconds();
    if (kind == 6) {
      int32_t alive = kUntouched;
      const KIVRESULT result = library_.ClientIsPlatformAlive(&alive);
      if (alive != 1) ++tally.notAlive;
      tally.calls.Record(result, alive == 1, NowMicroseconds() - start);
      return;
    }
    const int command = 2 + kind;
    if (command % 2 == 1) {
      const KIVRESULT result = command == 3   ? library_.ClientCommand3()
                               : command == 5 ? library_.ClientCommand5()
                                              : library_.ClientCommand7();
      tally.calls.Record(result, result == CLIENT_S_OK, NowMicroseconds() - start);
      return;
    }
    int32_t valueOut = kUntouched;
    const KIVRESULT result = command == 2   ? library_.ClientCommand2(&valueOut)
                             : command == 4 ? library_.ClientCommand4(&valueOut)
                                            : library_.ClientCommand6(&valueOut);
    const int64_t elapsed = NowMicroseconds() - start;
    int32_t expected = kNoSessionValueYet;
    const bool sameValue = valueOut != kUntouched && (sessionValue_.compare_exchange_strong(expected, valueOut) ||
                                                      expected == valueOut);
    tally.calls.Record(result, result == CLIENT_S_OK && sameValue, elapsed);
  }

  const ClientLibrary& library_;
  const uint32_t client_;
  const int callsPerThread_;
  const int cyclingThreads_;
  const HANDLE progressEvent_;
  const int64_t signalAfter_;
  std::atomic<int64_t> completed_{0};
  std::atomic<int32_t> sessionValue_{kNoSessionValueYet};
};

bool ParseCount(const wchar_t* text, long low, long high, int& value) {
  wchar_t* end = nullptr;
  const long parsed = std::wcstol(text, &end, 10);
  if (end == text || *end != L'\0' || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

int Run(int argc, wchar_t** argv) {
  int client = 0;
  int threads = 0;
  int callsPerThread = 0;
  int cyclingThreads = 0;
  int signalAfter = 0;
  // Client, thread and call numbers must fit their bit fields in value1.
  if (argc != 8 || !ParseCount(argv[2], 0, 31, client) || !ParseCount(argv[3], 1, 15, threads) ||
      !ParseCount(argv[4], 1, 0x1FFFFF, callsPerThread) || !ParseCount(argv[5], 0, threads, cyclingThreads) ||
      !ParseCount(argv[7], 0, 0x7FFFFFFF, signalAfter)) {
    std::fprintf(stderr,
                 "usage: kiv_soak_client FOLDER CLIENT(0-31) THREADS(1-15) CALLS CYCLING_THREADS EVENT|- AFTER\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  ClientLibrary library;
  std::string error;
  if (!LoadClientLibrary(folder + L"kivclient.dll", library, error)) {
    std::fprintf(stderr, "kiv_soak_client: %ls: %s\n", folder.c_str(), error.c_str());
    return 2;
  }
  UniqueHandle progress;
  if (std::wstring(argv[6]) != L"-") progress.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[6]));

  const KIVRESULT initResult = library.ClientInit();
  std::printf("init_result=0x%08" PRIX32 "\n", static_cast<uint32_t>(initResult));
  if (initResult != CLIENT_S_OK) {
    library.ClientUninit();
    return 3;
  }

  SoakWorkload workload(library, static_cast<uint32_t>(client), callsPerThread, cyclingThreads, progress.get(),
                        signalAfter);
  std::vector<ThreadTally> tallies(static_cast<size_t>(threads));
  StartGate gate;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      gate.Wait();
      workload.Run(static_cast<uint32_t>(t), tallies[static_cast<size_t>(t)]);
    });
  }
  gate.Open();
  if (progress && signalAfter == 0) ::SetEvent(progress.get());
  for (auto& worker : workers) worker.join();
  library.ClientUninit();

  ThreadTally total;
  for (const auto& tally : tallies) {
    total.calls.Merge(tally.calls);
    total.command1Calls += tally.command1Calls;
    total.inits += tally.inits;
    total.initFailures += tally.initFailures;
    total.notAlive += tally.notAlive;
  }
  total.calls.Print();
  std::printf("command1_calls=%" PRId64 "\n", total.command1Calls);
  std::printf("inits=%" PRId64 "\n", total.inits);
  std::printf("init_failures=%" PRId64 "\n", total.initFailures);
  std::printf("not_alive=%" PRId64 "\n", total.notAlive);
  std::printf("session_value=%" PRId32 "\n", workload.SessionValue());
  const bool held = total.calls.wrongAnswers == 0 && total.calls.Failures() == 0 && total.initFailures == 0 &&
                    total.notAlive == 0;
  return held ? 0 : 1;
}

}  // namespace
}  // namespace kiv::test

int wmain(int argc, wchar_t** argv) {
  const int exitCode = kiv::test::Run(argc, argv);
  std::fflush(stdout);
  return exitCode;
}
