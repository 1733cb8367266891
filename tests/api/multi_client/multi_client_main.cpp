// kiv_multi_client: one client process of the multi-client test.
//
//   kiv_multi_client.exe FOLDER THREADS CALLS
//
// Loads FOLDER\kivclient.dll, calls ClientInit once, then runs THREADS
// threads that start together; each makes CALLS ClientCommand1 calls whose
// inputs no other (process, thread, call) uses and checks out1 = value1 +
// value2 and out2 = value1 - value2, and after each of them one of commands
// 2 to 7 in turn. Ends with ClientUninit and prints one "key=value" per line:
//
//   init_result=0x...        what ClientInit returned
//   calls=N                  remote calls made (all commands)
//   command1_calls=N
//   wrong_answers=N          completed calls whose outputs are not this
//                            caller's: a wrong sum or difference, an output
//                            left untouched, or a session value that differs
//                            from the one the first such call saw
//   failures=N               calls whose result has the top bit set
//   failure_code=0x...:N     one line per distinct failure result
//   not_alive=N              threads that found ClientIsPlatformAlive not 1
//   session_value=N          the value commands 2, 4 and 6 handed back
//   longest_call_us=N
//
// Exit code: 0 when every answer was right and nothing failed; 1 when some
// were wrong or failed; 2 for bad arguments or a library that cannot be
// loaded; 3 when ClientInit failed.

#include <windows.h>

#include <atomic>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kivclient.h"
#include "tests/support/start_gate.h"
#include "sample/client_library.h"

namespace kiv {
namespace {

using NoArgFn = ClientLibrary::NoArgFn;
using ValueOutFn = ClientLibrary::ValueOutFn;

// What one thread saw; merged by the main thread after all have ended.
struct Tally {
  int64_t calls = 0;
  int64_t command1Calls = 0;
  int64_t wrongAnswers = 0;
  std::map<uint32_t, int64_t> failuresByCode;
  int64_t notAlive = 0;
  int64_t longestCallUs = 0;

  void Merge(const Tally& other) {
    calls += other.calls;
    command1Calls += other.command1Calls;
    wrongAnswers += other.wrongAnswers;
    for (const auto& [code, count] : other.failuresByCode) failuresByCode[code] += count;
    notAlive += other.notAlive;
    if (other.longestCallUs > longestCallUs) longestCallUs = other.longestCallUs;
  }
  int64_t Failures() const {
    int64_t total = 0;
    for (const auto& entry : failuresByCode) total += entry.second;
    return total;
  }
};

using kiv::test::StartGate;

constexpr int32_t kUntouched = static_cast<int32_t>(0xA5A5A5A5);
constexpr int32_t kNoSessionValueYet = static_cast<int32_t>(0x5A5A5A5A);

class ClientWorkload {
 public:
  ClientWorkload(const ClientLibrary& library, uint32_t processId, int callsPerThread)
      : library_(library), processId_(processId), callsPerThread_(callsPerThread) {
    ::QueryPerformanceFrequency(&frequency_);
  }

  // value1 carries the process id, the thread number and the call number in
  // separate bit fields, so no two callers send the same input; the sums and
  // differences stay inside 32 bits.
  int32_t Value1(int thread, int call) const {
    return static_cast<int32_t>(((processId_ & 0x3FFFu) << 16) | (static_cast<uint32_t>(thread) << 12) |
                                static_cast<uint32_t>(call));
  }
  static int32_t Value2(int thread, int call) {
    int32_t magnitude = (thread * 131 + call * 7) & 0x7FFF;
    return call % 2 == 0 ? magnitude : -magnitude;
  }

  void Run(int thread, Tally& tally) {
    for (int call = 0; call < callsPerThread_; ++call) {
      CheckCommand1(thread, call, tally);
      CheckOtherCommand(2 + call % 6, tally);
    }
    int32_t alive = 0;
    if (library_.ClientIsPlatformAlive(&alive) != CLIENT_S_OK || alive != 1) ++tally.notAlive;
  }

  int32_t SessionValue() const { return sessionValue_.load(); }

 private:
  template <typename Call>
  KIVRESULT Timed(Tally& tally, Call&& call) {
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    KIVRESULT result = call();
    ::QueryPerformanceCounter(&end);
    int64_t us = (end.QuadPart - start.QuadPart) * 1000000 / frequency_.QuadPart;
    if (us > tally.longestCallUs) tally.longestCallUs = us;
    ++tally.calls;
    if (result < 0) ++tally.failuresByCode[static_cast<uint32_t>(result)];
    return result;
  }

  void CheckCommand1(int thread, int call, Tally& tally) {
    const int32_t value1 = Value1(thread, call);
    const int32_t value2 = Value2(thread, call);
    int32_t out1 = kUntouched;
    int32_t out2 = kUntouched;
    ++tally.command1Calls;
    KIVRESULT result = Timed(tally, [&] { return library_.ClientCommand1(value1, value2, &out1, &out2); });
    if (result < 0) return;
    if (out1 != value1 + value2 || out2 != value1 - value2) ++tally.wrongAnswers;
  }

  void CheckOtherCommand(int command, Tally& tally) {
    ValueOutFn withValue = nullptr;
    NoArgFn plain = nullptr;
    switch (command) {
      case 2: withValue = library_.ClientCommand2; break;
      case 3: plain = library_.ClientCommand3; break;
      case 4: withValue = library_.ClientCommand4; break;
      case 5: plain = library_.ClientCommand5; break;
      case 6: withValue = library_.ClientCommand6; break;
      default: plain = library_.ClientCommand7; break;
    }
    if (plain != nullptr) {
      Timed(tally, plain);
      return;
    }
    int32_t valueOut = kUntouched;
    KIVRESULT result = Timed(tally, [&] { return withValue(&valueOut); });
    if (result < 0) return;
    // No ClientInit runs while the threads do, so every call hands back the
    // value of the one connect.
    int32_t expected = kNoSessionValueYet;
    if (!sessionValue_.compare_exchange_strong(expected, valueOut) && expected != valueOut) ++tally.wrongAnswers;
    if (valueOut == kUntouched) ++tally.wrongAnswers;
  }

  const ClientLibrary& library_;
  const uint32_t processId_;
  const int callsPerThread_;
  LARGE_INTEGER frequency_;
  std::atomic<int32_t> sessionValue_{kNoSessionValueYet};
};

bool ParseCount(const wchar_t* text, int limit, int& value) {
  wchar_t* end = nullptr;
  long parsed = std::wcstol(text, &end, 10);
  if (end == text || *end != L'\0' || parsed < 1 || parsed > limit) return false;
  value = static_cast<int>(parsed);
  return true;
}

int Run(int argc, wchar_t** argv) {
  int threads = 0;
  int callsPerThread = 0;
  // Thread and call numbers must fit their bit fields in Value1.
  if (argc != 4 || !ParseCount(argv[2], 15, threads) || !ParseCount(argv[3], 4095, callsPerThread)) {
    std::fprintf(stderr, "usage: kiv_multi_client FOLDER THREADS(1-15) CALLS(1-4095)\n");
    return 2;
  }
  std::wstring dllPath = argv[1];
  if (!dllPath.empty() && dllPath.back() != L'\\' && dllPath.back() != L'/') dllPath += L'\\';
  dllPath += L"kivclient.dll";
  ClientLibrary library;
  std::string error;
  if (!LoadClientLibrary(dllPath, library, error)) {
    std::fprintf(stderr, "kiv_multi_client: %ls: %s\n", dllPath.c_str(), error.c_str());
    return 2;
  }

  KIVRESULT initResult = library.ClientInit();
  std::printf("init_result=0x%08" PRIX32 "\n", static_cast<uint32_t>(initResult));
  if (initResult < 0) {
    library.ClientUninit();
    return 3;
  }

  ClientWorkload workload(library, ::GetCurrentProcessId(), callsPerThread);
  std::vector<Tally> tallies(static_cast<size_t>(threads));
  StartGate gate;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      gate.Wait();
      workload.Run(t, tallies[static_cast<size_t>(t)]);
    });
  }
  gate.Open();
  for (auto& worker : workers) worker.join();
  library.ClientUninit();

  Tally total;
  for (const auto& tally : tallies) total.Merge(tally);
  std::printf("calls=%" PRId64 "\n", total.calls);
  std::printf("command1_calls=%" PRId64 "\n", total.command1Calls);
  std::printf("wrong_answers=%" PRId64 "\n", total.wrongAnswers);
  std::printf("failures=%" PRId64 "\n", total.Failures());
  for (const auto& [code, count] : total.failuresByCode) {
    std::printf("failure_code=0x%08" PRIX32 ":%" PRId64 "\n", code, count);
  }
  std::printf("not_alive=%" PRId64 "\n", total.notAlive);
  std::printf("session_value=%" PRId32 "\n", workload.SessionValue());
  std::printf("longest_call_us=%" PRId64 "\n", total.longestCallUs);
  return total.wrongAnswers == 0 && total.Failures() == 0 && total.notAlive == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kiv

int wmain(int argc, wchar_t** argv) {
  int exitCode = kiv::Run(argc, argv);
  std::fflush(stdout);
  return exitCode;
}
