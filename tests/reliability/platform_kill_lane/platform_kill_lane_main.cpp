// kiv_platform_kill_lane: one lane of the platform-kill test.
//
//   kiv_platform_kill_lane.exe FOLDER ROUNDS SEED LANE
//
// Loads FOLDER\kivclient.dll and keeps one reference of its own for the
// whole run. Each round calls ClientInit (which starts the platform, killed
// in the round before), lets one thread make calls back to back, and
// terminates the platform at a random moment while they run: after the
// first answer, a random delay of up to 4 ms. Every call must return, with
// the right answer or CLIENT_E_CALL_FAILED; once the platform has gone the
// call lock must be free and ClientIsPlatformAlive must report 0. After the
// last round ClientInit and a call must work once more.
//
// Prints the tally of call_tally.h and:
//
//   rounds=N                 rounds in which the platform was killed
//   init_failures=N          per-round ClientInit results other than 0
//   platform_not_found=N     rounds whose platform could not be found
//   in_flight_answered=N     calls in progress at the kill that answered
//   in_flight_failed=N       ... that failed
//   lock_not_free=N          rounds after which the call lock was held
//   alive_after_kill=N       rounds after which the platform still seemed alive
//   longest_alive_us=N       the longest ClientIsPlatformAlive after a kill
//   final_init=0x...         ClientInit after the last round
//   final_call=ok|failed     a ClientCommand1 after it
//
// Exit code 0 when everything held, 1 when something did not, 2 for bad
// arguments or a library that cannot be loaded, 4 when a call did not
// return within 30 s (the lane gives up).

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "format/object_names.h"
#include "kivclient.h"
#include "reliability/call_tally.h"
#include "sample/client_library.h"

namespace kiv::test {
namespace {

constexpr DWORD kMustReturnMs = 30000;
constexpr int64_t kMaxKillDelayUs = 4000;

std::wstring Folded(std::wstring text) {
  for (auto& c : text) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The running process whose image is platformPath, opened for ending it.
UniqueHandle OpenRunningPlatform(const std::wstring& platformPath) {
  const std::wstring wanted = Folded(platformPath);
  UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return UniqueHandle();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    UniqueHandle process(
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process) continue;
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (!::QueryFullProcessImageNameW(process.get(), 0, &image[0], &length)) continue;
    image.resize(length);
    if (Folded(image) == wanted && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) return process;
  }
  return UniqueHandle();
}

// True when a thread that owns nothing can take the mutex at once.
bool CallLockIsFree(const std::wstring& callLockName) {
  UniqueHandle lock(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, callLockName.c_str()));
  if (!lock) return false;
  const DWORD outcome = ::WaitForSingleObject(lock.get(), 0);
  if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ::ReleaseMutex(lock.get());
  return outcome == WAIT_OBJECT_0;
}

struct CallRecord {
  int64_t startUs;
  int64_t endUs;
  KIVRESULT result;
  bool outputsRight;
};

struct LaneTally {
  CallTally calls;
  int64_t rounds = 0;
  int64_t initFailures = 0;
  int64_t platformNotFound = 0;
  int64_t inFlightAnswered = 0;
  int64_t inFlightFailed = 0;
  int64_t lockNotFree = 0;
  int64_t aliveAfterKill = 0;
  int64_t longestAliveUs = 0;
};

// One call of the mix: three of every four are ClientCommand1, the fourth
// one of commands 2 to 7 in turn.
CallRecord MakeCall(const ClientLibrary& library, uint32_t lane, uint32_t callNumber) {
  CallRecord record{NowMicroseconds(), 0, 0, true};
  if (callNumber % 4 != 3) {
    const Command1Inputs inputs = Command1Inputs::For(lane, 0, callNumber);
    int32_t out1 = 0x11111111;
    int32_t out2 = 0x22222222;
    record.result = library.ClientCommand1(inputs.value1, inputs.value2, &out1, &out2);
    record.outputsRight = inputs.IsAnswer(out1, out2);
  } else {
    const int command = 2 + static_cast<int>(callNumber / 4 % 6);
    int32_t valueOut = 0;
    switch (command) {
      case 2: record.result = library.ClientCommand2(&valueOut); break;
      case 3: record.result = library.ClientCommand3(); break;
      case 4: record.result = library.ClientCommand4(&valueOut); break;
      case 5: record.result = library.ClientCommand5(); break;
      case 6: record.result = library.ClientCommand6(&valueOut); break;
      default: record.result = library.ClientCommand7(); break;
    }
    // The reference platform answers 0 to a registered process.
    record.outputsRight = record.result == CLIENT_S_OK;
  }
  record.endUs = NowMicroseconds();
  return record;
}

class KillLane {
 public:
  KillLane(const ClientLibrary& library, std::wstring platformPath, uint32_t lane, uint32_t seed)
      : library_(library),
        platformPath_(std::move(platformPath)),
        callLockName_(MakeCallLockName(platformPath_)),
        lane_(lane),
        random_(seed) {}

  // A call that does not return ends the lane (exit code 4).
  void RunRound(LaneTally& tally) {
    const KIVRESULT init = library_.ClientInit();
    if (init != CLIENT_S_OK) {
      ++tally.initFailures;
      std::printf("init_failure_code=0x%08" PRIX32 "\n", static_cast<uint32_t>(init));
      library_.ClientUninit();
      return;
    }
    UniqueHandle platform = OpenRunningPlatform(platformPath_);
    if (!platform) {
      ++tally.platformNotFound;
      library_.ClientUninit();
      return;
    }

    std::atomic<bool> stop{false};
    UniqueHandle firstAnswer(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle parked(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<CallRecord> records;
    std::thread caller([&] {
      while (!stop.load()) {
        records.push_back(MakeCall(library_, lane_, nextCall_++));
        ::SetEvent(firstAnswer.get());
      }
      // Parked, not ended: a lock this thread still held would show as held,
      // not as abandoned.
      ::SetEvent(parked.get());
      ::WaitForSingleObject(release.get(), INFINITE);
    });

    bool returned = ::WaitForSingleObject(firstAnswer.get(), kMustReturnMs) == WAIT_OBJECT_0;
    const int64_t delayUs = std::uniform_int_distribution<int64_t>(0, kMaxKillDelayUs)(random_);
    const int64_t killAtUs = NowMicroseconds() + delayUs;
    while (NowMicroseconds() < killAtUs) {
    }
    const int64_t killStartUs = NowMicroseconds();
    ::TerminateProcess(platform.get(), 0xDEAD);
    ::WaitForSingleObject(platform.get(), kMustReturnMs);
    const int64_t killEndUs = NowMicroseconds();
    stop.store(true);
    returned = returned && ::WaitForSingleObject(parked.get(), kMustReturnMs) == WAIT_OBJECT_0;
    if (!returned) {
      // The caller is stuck inside the library; report and leave without it.
      std::printf("hung_round=%" PRId64 "\n", tally.rounds);
      std::fflush(stdout);
      ::ExitProcess(4);
    }
    if (!CallLockIsFree(callLockName_)) ++tally.lockNotFree;
    ::SetEvent(release.get());
    caller.join();

    for (const CallRecord& record : records) {
      tally.calls.Record(record.result, record.outputsRight, record.endUs - record.startUs);
      if (record.startUs < killEndUs && record.endUs > killStartUs) {
        ++(record.result < 0 ? tally.inFlightFailed : tally.inFlightAnswered);
      }
    }

    // A fresh call takes the call lock too: it must get it and see the
    // platform gone.
    int32_t alive = -1;
    const int64_t aliveStartUs = NowMicroseconds();
    library_.ClientIsPlatformAlive(&alive);
    const int64_t aliveUs = NowMicroseconds() - aliveStartUs;
    if (aliveUs > tally.longestAliveUs) tally.longestAliveUs = aliveUs;
    if (alive != 0) ++tally.aliveAfterKill;

    ++tally.rounds;
    library_.ClientUninit();
  }

 private:
  const ClientLibrary& library_;
  const std::wstring platformPath_;
  const std::wstring callLockName_;
  const uint32_t lane_;
  std::mt19937 random_;
  uint32_t nextCall_ = 0;
};

bool ParseNumber(const wchar_t* text, unsigned long limit, unsigned long& value) {
  wchar_t* end = nullptr;
  const unsigned long parsed = std::wcstoul(text, &end, 10);
  if (end == text || *end != L'\0' || parsed > limit) return false;
  value = parsed;
  return true;
}

int Run(int argc, wchar_t** argv) {
  unsigned long rounds = 0;
  unsigned long seed = 0;
  unsigned long lane = 0;
  if (argc != 5 || !ParseNumber(argv[2], 100000, rounds) || !ParseNumber(argv[3], 0xFFFFFFFFul, seed) ||
      !ParseNumber(argv[4], 31, lane)) {
    std::fprintf(stderr, "usage: kiv_platform_kill_lane FOLDER ROUNDS SEED LANE(0-31)\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  ClientLibrary library;
  std::string error;
  if (!LoadClientLibrary(folder + L"kivclient.dll", library, error)) {
    std::fprintf(stderr, "kiv_platform_kill_lane: %ls: %s\n", folder.c_str(), error.c_str());
    return 2;
  }
  const std::wstring platformPath = folder + L"KivPlatform.exe";

  // The lane's own reference keeps one session across every round.
  const KIVRESULT firstInit = library.ClientInit();
  std::printf("first_init=0x%08" PRIX32 "\n", static_cast<uint32_t>(firstInit));

  LaneTally tally;
  KillLane killLane(library, platformPath, static_cast<uint32_t>(lane), static_cast<uint32_t>(seed));
  for (unsigned long round = 0; round < rounds; ++round) killLane.RunRound(tally);

  const KIVRESULT finalInit = library.ClientInit();
  const Command1Inputs inputs = Command1Inputs::For(static_cast<uint32_t>(lane), 1, 0);
  int32_t out1 = 0;
  int32_t out2 = 0;
  const bool finalCall =
      library.ClientCommand1(inputs.value1, inputs.value2, &out1, &out2) == CLIENT_S_OK && inputs.IsAnswer(out1, out2);
  library.ClientUninit();
  library.ClientUninit();
  // The platform started by the final ClientInit is left to the test, which
  // ends whatever runs from the folder.

  tally.calls.Print();
  std::printf("rounds=%" PRId64 "\n", tally.rounds);
  std::printf("init_failures=%" PRId64 "\n", tally.initFailures);
  std::printf("platform_not_found=%" PRId64 "\n", tally.platformNotFound);
  std::printf("in_flight_answered=%" PRId64 "\n", tally.inFlightAnswered);
  std::printf("in_flight_failed=%" PRId64 "\n", tally.inFlightFailed);
  std::printf("lock_not_free=%" PRId64 "\n", tally.lockNotFree);
  std::printf("alive_after_kill=%" PRId64 "\n", tally.aliveAfterKill);
  std::printf("longest_alive_us=%" PRId64 "\n", tally.longestAliveUs);
  std::printf("final_init=0x%08" PRIX32 "\n", static_cast<uint32_t>(finalInit));
  std::printf("final_call=%s\n", finalCall ? "ok" : "failed");

  bool onlyCallFailures = true;
  for (const auto& entry : tally.calls.failuresByCode) {
    onlyCallFailures = onlyCallFailures && entry.first == static_cast<uint32_t>(CLIENT_E_CALL_FAILED);
  }
  const bool held = firstInit == CLIENT_S_OK && tally.rounds == static_cast<int64_t>(rounds) &&
                    tally.calls.wrongAnswers == 0 && tally.calls.callsOverLimit == 0 && onlyCallFailures &&
                    tally.lockNotFree == 0 && tally.aliveAfterKill == 0 && finalInit == CLIENT_S_OK && finalCall;
  return held ? 0 : 1;
}

}  // namespace
}  // namespace kiv::test

int wmain(int argc, wchar_t** argv) {
  const int exitCode = kiv::test::Run(argc, argv);
  std::fflush(stdout);
  return exitCode;
}
