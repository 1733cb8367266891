// The exchange over a real channel in this process; a responder thread plays
// the platform's side through a second owner of the same named objects.

#include "channel/call_transport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_handle.h"
#include "format/object_names.h"
#include "format/value_stream.h"
#include "support/denied_mutex.h"
#include "support/event_state.h"
#include "unique_platform_path.h"

namespace kiv {
namespace {

using test::IsEventSignalled;
using test::kEventQueryState;

constexpr int32_t kUntouched = 0x5EED5EED;

int32_t LoadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
uint32_t LoadUInt32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// What the platform's side leaves in the area before it sets the response.
struct Answer {
  Answer(int32_t status, std::vector<uint32_t> values, std::optional<uint32_t> dataSize = std::nullopt)
      : status(status), values(std::move(values)), dataSize(dataSize) {}
  int32_t status;
  std::vector<uint32_t> values;
  std::optional<uint32_t> dataSize;  // the byte count of values when absent
};

// What the platform's side saw of the request.
struct Request {
  int32_t command = 0;
  uint32_t dataSize = 0;
  std::vector<uint32_t> values;
};

class TransportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(channel_ && platformSide_ && platformMutex_);
    ASSERT_NE(callLock_.handle(), nullptr);
  }

  void TearDown() override {
    if (responder_.joinable()) responder_.join();
  }

  // The platform's side of one exchange: waits up to requestWaitMs for the
  // request, records it, runs beforeAnswer (which may end the "platform"),
  // then answers unless told not to.
  void RespondOnce(Answer answer, std::function<bool()> beforeAnswer = [] { return true; },
                   DWORD requestWaitMs = 10000) {
    responder_ = std::thread([this, answer, beforeAnswer, requestWaitMs] {
      if (::WaitForSingleObject(platformSide_->RequestEvent(), requestWaitMs) != WAIT_OBJECT_0) return;
      seen_ = ReadRequest();
      if (!beforeAnswer()) return;
      WriteAnswer(answer);
      ::SetEvent(platformSide_->ResponseEvent());
    });
  }

  uint8_t* PlatformArea() const { return platformSide_->Area(); }

  // One exchange with the input 1 and a single output, stored in result.
  ExchangeResult CallWithOneValue(const ExchangeTerms& terms, int32_t command, int32_t& result) {
    int32_t in = 1;
    CallArgList inputs;
    inputs.Add(ARG_INT32, &in);
    CallArgList outputs;
    outputs.Add(ARG_INT32, &result);
    return ExchangeCall(*channel_, terms, command, inputs, outputs);
  }

  Request ReadRequest() const {
    Request request;
    request.command = LoadInt32(PlatformArea() + CALL_COMMAND_STATUS_OFFSET);
    request.dataSize = LoadUInt32(PlatformArea() + CALL_DATA_SIZE_OFFSET);
    for (uint32_t at = 0; at + 4 <= request.dataSize && at + 4 <= CALL_DATA_CAPACITY; at += 4)
      request.values.push_back(LoadUInt32(PlatformArea() + CALL_DATA_OFFSET + at));
    return request;
  }

  void WriteAnswer(const Answer& answer) {
    std::memcpy(PlatformArea() + CALL_COMMAND_STATUS_OFFSET, &answer.status, 4);
    ValueStream out(PlatformArea() + CALL_DATA_OFFSET, CALL_DATA_CAPACITY, STREAM_WRITE);
    for (uint32_t v : answer.values) out.WriteUInt32(v);
    const uint32_t size = answer.dataSize.value_or(out.BytesUsed());
    std::memcpy(PlatformArea() + CALL_DATA_SIZE_OFFSET, &size, 4);
  }

  // True when a thread other than the caller can take the call lock now.
  bool CallLockIsFree() {
    DWORD outcome = WAIT_FAILED;
    std::thread probe([&] {
      outcome = ::WaitForSingleObject(callLock_.handle(), 0);
      if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ::ReleaseMutex(callLock_.handle());
    });
    probe.join();
    return outcome == WAIT_OBJECT_0;
  }

  const std::wstring platformPath_ = UniquePlatformPath();
  std::optional<CallChannel> channel_ = CallChannel::Open(platformPath_);
  std::optional<CallChannel> platformSide_ = CallChannel::Open(platformPath_);
  NamedMutex callLock_;
  const std::wstring platformMutexName_ = MakePlatformMutexName(platformPath_);
  UniqueHandle platformMutex_{::CreateMutexW(nullptr, FALSE, platformMutexName_.c_str())};
  ExchangeTerms terms_{callLock_, platformMutexName_.c_str(), 100};
  std::thread responder_;
  Request seen_;
};

TEST_F(TransportFixture, RequestLayoutAndInputsReachThePlatform) {
  int32_t first = -7;
  int32_t second = 0x12345678;
  int32_t result = kUntouched;
  CallArgList inputs;
  inputs.Add(ARG_INT32, &first);
  inputs.Add(ARG_INT32, &second);
  CallArgList outputs;
  outputs.Add(ARG_INT32, &result);
  // An input changed after Add but before the call is sent as changed.
  second = 0x0BADF00D;

  RespondOnce(Answer{0, {42}});
  ASSERT_EQ(ExchangeCall(*channel_, terms_, 5, inputs, outputs), ExchangeResult::kAnswered);
  responder_.join();

  EXPECT_EQ(seen_.command, 5);
  EXPECT_EQ(seen_.dataSize, 8u);
  EXPECT_EQ(seen_.values, (std::vector<uint32_t>{static_cast<uint32_t>(-7), 0x0BADF00Du}));
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(CallLockIsFree());
}

TEST_F(TransportFixture, AnswersAreAcceptedOrRejectedAsTheyDeserve) {
  struct Case {
    const char* name;
    Answer answer;
    ExchangeResult expected;
    std::vector<int32_t> outputsAfter;  // result, out1, out2
  };
  const std::vector<Case> cases = {
      {"status 0, all values", {0, {1, 2, 3}}, ExchangeResult::kAnswered, {1, 2, 3}},
      {"positive status", {7, {0x80004005u, 20, 30}}, ExchangeResult::kAnswered,
       {static_cast<int32_t>(0x80004005u), 20, 30}},
      {"surplus values ignored", {0, {4, 5, 6, 99, 98}}, ExchangeResult::kAnswered, {4, 5, 6}},
      {"negative status leaves the outputs", {-1, {1, 2, 3}}, ExchangeResult::kNegativeStatus,
       {kUntouched, kUntouched, kUntouched}},
      {"negative status with a hostile data_size", {-5, {1, 2, 3}, 0xFFFFFFFFu}, ExchangeResult::kNegativeStatus,
       {kUntouched, kUntouched, kUntouched}},
      {"short answer keeps what was present", {0, {11}}, ExchangeResult::kAnswerTooShort,
       {11, kUntouched, kUntouched}},
      {"answer stopping inside the second value", {0, {12, 13}, 6}, ExchangeResult::kAnswerTooShort,
       {12, kUntouched, kUntouched}},
      {"empty answer", {0, {1, 2, 3}, 0}, ExchangeResult::kAnswerTooShort, {kUntouched, kUntouched, kUntouched}},
      {"data_size one past the capacity", {0, {1, 2, 3}, CALL_DATA_CAPACITY + 1}, ExchangeResult::kAnswerTooLarge,
       {kUntouched, kUntouched, kUntouched}},
      {"data_size far past the area", {0, {1, 2, 3}, 0xFFFFFFFFu}, ExchangeResult::kAnswerTooLarge,
       {kUntouched, kUntouched, kUntouched}},
      {"data_size exactly the capacity", {0, {8, 9, 10}, CALL_DATA_CAPACITY}, ExchangeResult::kAnswered, {8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t in = 1;
    std::vector<int32_t> out(3, kUntouched);
    CallArgList inputs;
    inputs.Add(ARG_INT32, &in);
    CallArgList outputs;
    for (int32_t& o : out) outputs.Add(ARG_INT32, &o);

    RespondOnce(c.answer);
    EXPECT_EQ(ExchangeCall(*channel_, terms_, 1, inputs, outputs), c.expected);
    responder_.join();
    EXPECT_EQ(out, c.outputsAfter);
    EXPECT_TRUE(CallLockIsFree());
  }
}

TEST_F(TransportFixture, InputsFillingTheDataFieldExactlyAreSentOneMoreIsNot) {
  constexpr uint32_t kFits = CALL_DATA_CAPACITY / 4;  // 264 values, 1,056 bytes
  std::vector<int32_t> values(kFits + 1);
  for (uint32_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i * 3 + 1);
  int32_t result = kUntouched;
  CallArgList outputs;
  outputs.Add(ARG_INT32, &result);

  {
    SCOPED_TRACE("exactly the capacity");
    CallArgList inputs;
    for (uint32_t i = 0; i < kFits; ++i) inputs.Add(ARG_INT32, &values[i]);
    RespondOnce(Answer{0, {77}});
    ASSERT_EQ(ExchangeCall(*channel_, terms_, 2, inputs, outputs), ExchangeResult::kAnswered);
    responder_.join();
    EXPECT_EQ(seen_.dataSize, CALL_DATA_CAPACITY);
    ASSERT_EQ(seen_.values.size(), kFits);
    EXPECT_EQ(seen_.values.back(), static_cast<uint32_t>(values[kFits - 1]));
    EXPECT_EQ(result, 77);
  }
  {
    SCOPED_TRACE("one value more");
    CallArgList inputs;
    for (int32_t& v : values) inputs.Add(ARG_INT32, &v);
    // A leftover answer signal must survive: the failed call touches no event.
    ::SetEvent(platformSide_->ResponseEvent());
    result = kUntouched;
    EXPECT_EQ(ExchangeCall(*channel_, terms_, 3, inputs, outputs), ExchangeResult::kInputsTooLarge);
    EXPECT_EQ(::WaitForSingleObject(platformSide_->RequestEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(::WaitForSingleObject(platformSide_->ResponseEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(LoadUInt32(PlatformArea() + CALL_DATA_SIZE_OFFSET), CALL_DATA_CAPACITY);
    EXPECT_EQ(result, kUntouched);
    EXPECT_TRUE(CallLockIsFree());
  }
}

TEST_F(TransportFixture, LeftoverResponseSignalNeverEndsANewWait) {
  // Taken for the answer, a leftover signal would hand back the request
  // itself: the command as status and the input as the result.
  ::SetEvent(platformSide_->ResponseEvent());
  int32_t result = kUntouched;

  RespondOnce(Answer{0, {1234}});
  ASSERT_EQ(CallWithOneValue(terms_, 4, result), ExchangeResult::kAnswered);
  EXPECT_EQ(result, 1234);
}

TEST_F(TransportFixture, ReturnsAsSoonAsTheAnswerIsSetNotAtTheEndOfASlice) {
  terms_.answerSliceMs = 60000;
  int32_t result = kUntouched;

  for (int round = 0; round < 20; ++round) {
    RespondOnce(Answer{0, {static_cast<uint32_t>(round)}});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(CallWithOneValue(terms_, 6, result), ExchangeResult::kAnswered);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    responder_.join();
    EXPECT_EQ(result, round);
    EXPECT_LT(elapsed, std::chrono::seconds(5)) << "round " << round;
  }
}

TEST_F(TransportFixture, PlatformEndingDuringTheWaitFailsTheCallAndFreesTheLock) {
  struct Case {
    const char* name;
    bool platformPresentAtStart;
  };
  for (const Case& c : {Case{"platform ends after the request", true}, Case{"platform never there", false}}) {
    SCOPED_TRACE(c.name);
    if (!c.platformPresentAtStart) platformMutex_.reset();
    int32_t result = kUntouched;

    RespondOnce(Answer{0, {1}}, [this] {
      platformMutex_.reset();
      return false;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CallWithOneValue(terms_, 5, result), ExchangeResult::kPlatformGone);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    responder_.join();
    EXPECT_EQ(result, kUntouched);
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    EXPECT_TRUE(CallLockIsFree());
  }
}

TEST_F(TransportFixture, SlowPlatformIsWaitedForAcrossManySlices) {
  terms_.answerSliceMs = 20;
  int32_t result = kUntouched;

  // A platform busy for about fifteen slices; the busy time is the
  // behaviour under test.
  RespondOnce(Answer{0, {555}}, [] {
    ::Sleep(300);
    return true;
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(CallWithOneValue(terms_, 7, result), ExchangeResult::kAnswered);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(result, 555);
}

TEST_F(TransportFixture, ConcurrentCallersNeverShareAnExchange) {
  constexpr int kThreads = 4;
  constexpr int kCallsEach = 50;
  std::atomic<bool> stop{false};
  // The platform's side adds one to each input; a caller that got another
  // caller's answer sees the wrong value.
  std::thread platform([&] {
    while (!stop) {
      if (::WaitForSingleObject(platformSide_->RequestEvent(), 50) != WAIT_OBJECT_0) continue;
      Request r = ReadRequest();
      WriteAnswer(Answer{0, {r.values.at(0) + 1, static_cast<uint32_t>(r.command)}});
      ::SetEvent(platformSide_->ResponseEvent());
    }
  });
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kCallsEach; ++i) {
        int32_t in = t * 1000 + i;
        int32_t result = kUntouched;
        int32_t command = kUntouched;
        CallArgList inputs;
        inputs.Add(ARG_INT32, &in);
        CallArgList outputs;
        outputs.Add(ARG_INT32, &result);
        outputs.Add(ARG_INT32, &command);
        if (ExchangeCall(*channel_, terms_, 1 + t, inputs, outputs) != ExchangeResult::kAnswered ||
            result != in + 1 || command != 1 + t)
          ++wrong;
      }
    });
  }
  for (auto& c : callers) c.join();
  stop = true;
  platform.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TransportFixture, PlatformAliveFollowsThePlatformMutex) {
  EXPECT_TRUE(IsPlatformAliveOn(*channel_, terms_));
  platformMutex_.reset();
  EXPECT_FALSE(IsPlatformAliveOn(*channel_, terms_));
  EXPECT_TRUE(CallLockIsFree());
}

// Whatever holds the platform's name decides whether a platform runs; a
// mutex this user may not open (a platform running elevated or as another
// user) runs all the same, and an exchange waits for its answer.
TEST_F(TransportFixture, PlatformMutexCountsAsPresentWhateverAccessItGrants) {
  struct Case {
    const char* name;
    std::function<UniqueHandle(const std::wstring& name)> create;
    bool present;
  };
  const Case cases[] = {
      {"granting this user SYNCHRONIZE only",
       [](const std::wstring& n) { return test::CreateMutexWithSecurity(n, L"D:(A;;0x00100000;;;WD)"); }, true},
      {"granting this user nothing",
       [](const std::wstring& n) {
         UniqueHandle mutex = test::CreateMutexDenyingThisUser(n);
         EXPECT_TRUE(test::OpeningIsDenied(n)) << "this system grants SYNCHRONIZE anyway";
         return mutex;
       },
       true},
      {"an event of that name is no platform",
       [](const std::wstring& n) { return UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, n.c_str())); }, false},
  };
  platformMutex_.reset();
  EXPECT_FALSE(IsPlatformMutexPresent(platformMutexName_.c_str())) << "no object of that name";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueHandle holder = c.create(platformMutexName_);
    ASSERT_TRUE(holder);
    EXPECT_EQ(IsPlatformMutexPresent(platformMutexName_.c_str()), c.present);
    EXPECT_EQ(IsPlatformAliveOn(*channel_, terms_), c.present);
    if (!c.present) continue;

    // Answered after several slices, each of which finds the platform there.
    terms_.answerSliceMs = 20;
    int32_t result = kUntouched;
    RespondOnce(Answer{0, {321}}, [] {
      ::Sleep(200);
      return true;
    });
    EXPECT_EQ(CallWithOneValue(terms_, 2, result), ExchangeResult::kAnswered);
    responder_.join();
    EXPECT_EQ(result, 321);
  }
}

// A call lock that cannot be taken would leave the exchange without
// exclusion: another caller's request could be overwritten and its answer
// taken. Nothing is written or signalled, and the call fails.
TEST_F(TransportFixture, CallLockThatCannotBeTakenSendsNothing) {
  NamedMutex missingLock(NamedMutex::OPEN_ONLY, (platformMutexName_ + L"-absent-lock").c_str());
  ASSERT_EQ(missingLock.handle(), nullptr);
  const ExchangeTerms terms{missingLock, platformMutexName_.c_str(), 100};
  constexpr int32_t kMarker = 0x600DF00D;
  std::memcpy(PlatformArea() + CALL_COMMAND_STATUS_OFFSET, &kMarker, 4);
  int32_t result = kUntouched;

  // A request sent without the lock would be answered here.
  RespondOnce(Answer{0, {42}}, [] { return true; }, 500);
  EXPECT_EQ(CallWithOneValue(terms, 3, result), ExchangeResult::kLockNotTaken);
  EXPECT_FALSE(IsPlatformAliveOn(*channel_, terms)) << "liveness is not told without the lock";
  responder_.join();
  EXPECT_EQ(result, kUntouched);
  EXPECT_EQ(LoadInt32(PlatformArea() + CALL_COMMAND_STATUS_OFFSET), kMarker);
}

// A lock left abandoned adds kLockWasAbandoned to the one exchange that takes
// it, whatever that exchange's own result; the next exchange is plain again.
TEST_F(TransportFixture, AbandonedLockIsAddedToTheResultOfTheExchangeThatTakesIt) {
  struct Case {
    const char* name;
    Answer answer;
    ExchangeResult reason;
  };
  const Case cases[] = {
      {"answered", Answer{0, {42}}, ExchangeResult::kAnswered},
      {"negative status", Answer{-3, {}}, ExchangeResult::kNegativeStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD taken = WAIT_FAILED;
    std::thread([&] { taken = ::WaitForSingleObject(callLock_.handle(), 1000); }).join();
    ASSERT_EQ(taken, WAIT_OBJECT_0);

    int32_t result = kUntouched;
    RespondOnce(c.answer);
    const ExchangeResult first = CallWithOneValue(terms_, 4, result);
    responder_.join();
    EXPECT_TRUE(LockWasAbandoned(first));
    EXPECT_EQ(WithoutAbandonedLock(first), c.reason);
    EXPECT_NE(first, ExchangeResult::kAnswered) << "a plain success would hide the abandoned lock";

    RespondOnce(Answer{0, {7}});
    EXPECT_EQ(CallWithOneValue(terms_, 4, result), ExchangeResult::kAnswered);
    responder_.join();
    EXPECT_EQ(result, 7);
  }
}

bool PollUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::Sleep(1);
  }
  return true;
}

// The platform's side serving one request after another until stopped: it
// answers the first input plus one. The request whose first input is
// slowInput is answered after slowMs, or, with dieOnSlow, never: the
// "platform" closes its mutex instead. Each request is recorded by its first
// input as it is taken and again once answered.
class ServingPlatform {
 public:
  ServingPlatform(const CallChannel& side, UniqueHandle& platformMutex, uint32_t slowInput, DWORD slowMs,
                  bool dieOnSlow)
      : side_(side), platformMutex_(platformMutex), slowInput_(slowInput), slowMs_(slowMs), dieOnSlow_(dieOnSlow) {}
  ~ServingPlatform() { Stop(); }

  void Start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        if (::WaitForSingleObject(side_.RequestEvent(), 20) != WAIT_OBJECT_0) continue;
        const uint32_t input = LoadUInt32(side_.Area() + CALL_DATA_OFFSET);
        taken_.push_back(input);
        if (input == slowInput_) {
          if (dieOnSlow_) {
            ::Sleep(slowMs_);
            platformMutex_.reset();
            return;
          }
          ::Sleep(slowMs_);
        }
        const int32_t status = 0;
        const uint32_t answer = input + 1;
        const uint32_t size = 4;
        std::memcpy(side_.Area() + CALL_DATA_OFFSET, &answer, 4);
        std::memcpy(side_.Area() + CALL_DATA_SIZE_OFFSET, &size, 4);
        std::memcpy(side_.Area() + CALL_COMMAND_STATUS_OFFSET, &status, 4);
        ::SetEvent(side_.ResponseEvent());
        answered_.push_back(input);
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Took(uint32_t input) const { return Contains(taken_, input); }
  bool Answered(uint32_t input) const { return Contains(answered_, input); }
  // Only after Stop.
  std::vector<uint32_t> Taken() const { return std::vector<uint32_t>(taken_.begin(), taken_.end()); }

 private:
  // The lists only grow, and each element is complete before the count that
  // shows it; a reader polls.
  struct Log {
    uint32_t items[16] = {};
    std::atomic<size_t> count{0};
    void push_back(uint32_t item) {
      const size_t at = count.load();
      if (at < 16) items[at] = item;
      count.store(at + 1);
    }
    const uint32_t* begin() const { return items; }
    const uint32_t* end() const { return items + std::min<size_t>(count.load(), 16); }
  };
  static bool Contains(const Log& log, uint32_t item) {
    return std::find(log.begin(), log.end(), item) != log.end();
  }

  const CallChannel& side_;
  UniqueHandle& platformMutex_;
  const uint32_t slowInput_;
  const DWORD slowMs_;
  const bool dieOnSlow_;
  std::atomic<bool> stop_{false};
  Log taken_;
  Log answered_;
  std::thread thread_;
};

// A holder of the call lock ends (its thread exits holding it) at each point
// of its exchange; the next holder takes the lock abandoned and must not
// write its request while the platform may still answer the ended one's.
// With a 100 ms slice the wait for an owed answer lasts at most 1 s; the
// slow answer (500 ms) is later than the one slice that used to be waited.
TEST_F(TransportFixture, AbandonedLockIsSettledBeforeTheNextRequestIsWritten) {
  constexpr uint32_t kDead = 1111;
  constexpr uint32_t kNext = 2222;
  enum class EndedAt {
    kBeforeSignalling,      // its request written, never signalled
    kSignalledNotTaken,     // signalled while the platform was not waiting
    kWhilePlatformWorks,    // the platform took it and answers late
    kAnsweredUnread,        // answered, the answer not yet read
    kAfterItsAnswer,        // a whole exchange done, the lock not released
    kPlatformDiesWorking,   // the platform took it and then ended
    kNoPlatformSignalled,   // signalled with no platform running
  };
  struct Case {
    const char* name;
    EndedAt endedAt;
    AbandonedExchange settled;
    ExchangeResult next;              // the next holder's own exchange
    std::vector<uint32_t> served;     // first inputs the platform took, in order
    bool waitsTheWholeLimit;
  };
  const Case cases[] = {
      {"ended before signalling", EndedAt::kBeforeSignalling, AbandonedExchange::kNothingCame,
       ExchangeResult::kAnswered, {kNext}, true},
      {"ended after signalling, not taken", EndedAt::kSignalledNotTaken, AbandonedExchange::kWithdrawn,
       ExchangeResult::kAnswered, {kNext}, false},
      {"ended while the platform works", EndedAt::kWhilePlatformWorks, AbandonedExchange::kAnswerDropped,
       ExchangeResult::kAnswered, {kDead, kNext}, false},
      {"ended with its answer unread", EndedAt::kAnsweredUnread, AbandonedExchange::kAnswerDropped,
       ExchangeResult::kAnswered, {kDead, kNext}, false},
      {"ended after its answer", EndedAt::kAfterItsAnswer, AbandonedExchange::kNothingCame,
       ExchangeResult::kAnswered, {kDead, kNext}, true},
      {"ended while the platform works, and the platform died", EndedAt::kPlatformDiesWorking,
       AbandonedExchange::kPlatformGone, ExchangeResult::kPlatformGone, {kDead}, false},
      {"ended after signalling with no platform", EndedAt::kNoPlatformSignalled, AbandonedExchange::kWithdrawn,
       ExchangeResult::kPlatformGone, {}, false},
  };
  const DWORD limitMs = terms_.answerSliceMs * kAbandonedAnswerSlices;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!platformMutex_) platformMutex_.reset(::CreateMutexW(nullptr, FALSE, platformMutexName_.c_str()));
    ::ResetEvent(platformSide_->RequestEvent());
    ::ResetEvent(platformSide_->ResponseEvent());
    ServingPlatform platform(*platformSide_, platformMutex_, kDead, 500, c.endedAt == EndedAt::kPlatformDiesWorking);
    const bool platformServesFromTheStart =
        c.endedAt != EndedAt::kSignalledNotTaken && c.endedAt != EndedAt::kNoPlatformSignalled;
    if (platformServesFromTheStart) platform.Start();
    if (c.endedAt == EndedAt::kNoPlatformSignalled) platformMutex_.reset();

    std::thread([&] {
      ASSERT_EQ(::WaitForSingleObject(callLock_.handle(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
      int32_t in = static_cast<int32_t>(kDead);
      int32_t out = kUntouched;
      CallArgList inputs;
      inputs.Add(ARG_INT32, &in);
      CallArgList outputs;
      outputs.Add(ARG_INT32, &out);
      if (c.endedAt == EndedAt::kAfterItsAnswer) {
        ASSERT_EQ(ExchangeUnderHeldLock(*channel_, terms_, 1, inputs, outputs), ExchangeResult::kAnswered);
        return;
      }
      channel_->CommandStatus() = 1;
      uint32_t size = CALL_DATA_CAPACITY;
      ASSERT_TRUE(inputs.Encode(channel_->Data(), size));
      channel_->DataSize() = size;
      ::ResetEvent(channel_->ResponseEvent());
      if (c.endedAt == EndedAt::kBeforeSignalling) return;
      ::SetEvent(channel_->RequestEvent());
      if (c.endedAt == EndedAt::kWhilePlatformWorks || c.endedAt == EndedAt::kPlatformDiesWorking) {
        ASSERT_TRUE(PollUntil([&] { return platform.Took(kDead); }));
      } else if (c.endedAt == EndedAt::kAnsweredUnread) {
        ASSERT_TRUE(PollUntil([&] { return platform.Answered(kDead); }));
      }
    }).join();

    // A platform that comes to serve only later must see the next holder's
    // request alone.
    std::thread lateStart;
    if (c.endedAt == EndedAt::kSignalledNotTaken) {
      lateStart = std::thread([&] {
        ::Sleep(300);
        platform.Start();
      });
    }
    int32_t in = static_cast<int32_t>(kNext);
    int32_t out = kUntouched;
    CallArgList inputs;
    inputs.Add(ARG_INT32, &in);
    CallArgList outputs;
    outputs.Add(ARG_INT32, &out);
    AbandonedExchange settled = AbandonedExchange::kNothingCame;
    const auto start = std::chrono::steady_clock::now();
    const ExchangeResult result = ExchangeCall(*channel_, terms_, 2, inputs, outputs, settled);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (lateStart.joinable()) lateStart.join();
    platform.Stop();

    EXPECT_TRUE(LockWasAbandoned(result));
    EXPECT_EQ(settled, c.settled);
    EXPECT_EQ(WithoutAbandonedLock(result), c.next);
    if (c.next == ExchangeResult::kAnswered) {
      EXPECT_EQ(out, static_cast<int32_t>(kNext + 1)) << "the next holder took another's answer";
    }
    EXPECT_EQ(platform.Taken(), c.served);
    if (c.waitsTheWholeLimit) {
      EXPECT_GE(elapsed, std::chrono::milliseconds(limitMs - 50));
    } else {
      EXPECT_LT(elapsed, std::chrono::milliseconds(limitMs)) << "it waited the whole limit";
    }
    EXPECT_TRUE(CallLockIsFree());
  }
}

// A platform starting while a request is sent writes its refusal at start
// and sets the response event once, without taking the request; or its
// refusal was written before the request, and its signal alone wakes the
// caller, who reads its own request back. Either wake is no answer: the
// request is still set, so it is sent again and answered. A genuine answer
// that happens to equal the request, and a genuine refusal, are taken as
// they are, with the request sent once.
TEST_F(TransportFixture, AWakeThatIsNoAnswerToThisRequestSendsItAgain) {
  enum class Wake { kRefusalOverTheRequest, kSignalAlone, kEchoAnswer, kGenuineRefusal };
  struct Case {
    const char* name;
    Wake wake;
    ExchangeResult result;
    int32_t out;
    size_t served;
  };
  const Case cases[] = {
      {"refusal written over the signalled request", Wake::kRefusalOverTheRequest, ExchangeResult::kAnswered, 43, 1},
      {"refusal's signal alone, the request read back", Wake::kSignalAlone, ExchangeResult::kAnswered, 43, 1},
      {"an answer equal to the request", Wake::kEchoAnswer, ExchangeResult::kAnswered, 42, 1},
      {"a refusal of the request itself", Wake::kGenuineRefusal, ExchangeResult::kNegativeStatus, kUntouched, 1},
  };
  UniqueHandle requestState(::OpenEventW(kEventQueryState, FALSE,
                                         MakeObjectName(ObjectRole::kRequestEvent, platformPath_).c_str()));
  ASSERT_TRUE(requestState);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<size_t> served{0};
    responder_ = std::thread([&] {
      if (c.wake == Wake::kRefusalOverTheRequest || c.wake == Wake::kSignalAlone) {
        // Wakes the caller without taking its request.
        if (!PollUntil([&] { return IsEventSignalled(requestState.get()); })) return;
        if (c.wake == Wake::kRefusalOverTheRequest) {
          WriteAnswer(Answer{-3, {}});
        }
        ::SetEvent(platformSide_->ResponseEvent());
        // A platform becomes ready only after its refusal, later than the
        // caller looks at its request (the window that remains when it
        // does not: the caller then takes the wake for its answer).
        ::Sleep(200);
      }
      while (::WaitForSingleObject(platformSide_->RequestEvent(), 300) == WAIT_OBJECT_0) {
        ++served;
        const Request r = ReadRequest();
        if (c.wake == Wake::kEchoAnswer) {
          WriteAnswer(Answer{r.command, r.values});
        } else if (c.wake == Wake::kGenuineRefusal) {
          WriteAnswer(Answer{-2, {}});
        } else {
          // A refusal served as a request gets -9.
          const bool wellFormed = r.command == 4 && r.dataSize == 4 && r.values.size() == 1;
          WriteAnswer(wellFormed ? Answer{0, {r.values[0] + 1}} : Answer{-9, {}});
        }
        ::SetEvent(platformSide_->ResponseEvent());
      }
    });
    int32_t result = kUntouched;
    int32_t in = 42;
    CallArgList inputs;
    inputs.Add(ARG_INT32, &in);
    CallArgList outputs;
    outputs.Add(ARG_INT32, &result);
    EXPECT_EQ(ExchangeCall(*channel_, terms_, 4, inputs, outputs), c.result);
    responder_.join();
    EXPECT_EQ(result, c.out);
    EXPECT_EQ(served.load(), c.served) << "requests the platform took";
    EXPECT_FALSE(IsEventSignalled(requestState.get())) << "a request is left behind";
    EXPECT_TRUE(CallLockIsFree());
  }
}

}  // namespace
}  // namespace kiv
