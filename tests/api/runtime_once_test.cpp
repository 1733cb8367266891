// The once-only initialisation that the DLL links in place of winpthread's
// pthread_once, called directly: threads racing into one pthread_once_t run
// its routine once, and none returns before the routine has finished.

#include <gtest/gtest.h>
#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void));

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 16;
constexpr int kRounds = 300;
// However loaded the machine, a round ends in far less; a replacement that
// hangs ends the program instead of the suite's time.
constexpr auto kRoundLimit = std::chrono::seconds(20);

// One round: kThreads threads call the replacement on a fresh once object.
// The routine keeps running until every thread has arrived (or a while has
// passed), so the others find it running and must wait for it.
struct Round {
  pthread_once_t once = PTHREAD_ONCE_INIT;
  std::atomic<int> arrived{0};
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};
  std::atomic<int> returnedEarly{0};
  std::atomic<int> failedCalls{0};
};

Round* current = nullptr;

void Routine() {
  Round& round = *current;
  round.runs.fetch_add(1);
  const auto until = Clock::now() + std::chrono::milliseconds(50);
  while (round.arrived.load() < kThreads && Clock::now() < until) std::this_thread::yield();
  // A little longer still, so that a thread let through early returns
  // before the routine is over.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  round.finished.store(true);
}

void CallOnce(Round& round) {
  round.arrived.fetch_add(1);
  if (__wrap_pthread_once(&round.once, Routine) != 0) round.failedCalls.fetch_add(1);
  if (!round.finished.load()) round.returnedEarly.fetch_add(1);
}

// Waits until count reaches wanted; on running out of time the program
// ends failing, since threads stuck inside the replacement cannot be joined.
void AwaitOrEnd(const std::atomic<int>& count, int wanted, const std::string& what) {
  const auto deadline = Clock::now() + kRoundLimit;
  while (count.load() < wanted) {
    if (Clock::now() >= deadline) {
      std::cerr << "FAILED: " << what << " did not end within " << kRoundLimit.count() << " s\n" << std::flush;
      std::_Exit(3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(RuntimeOnce, RacingThreadsRunTheRoutineOnceAndReturnAfterIt) {
  // The threads live across the rounds; each waits for the next round's
  // number, calls, and counts itself done.
  std::atomic<int> roundNumber{0};
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int seen = 0;;) {
        while (roundNumber.load() == seen && !stop.load()) std::this_thread::yield();
        if (stop.load()) return;
        seen = roundNumber.load();
        CallOnce(*current);
        done.fetch_add(1);
      }
    });
  }

  int wrongRounds = 0;
  for (int r = 1; r <= kRounds; ++r) {
    Round round;
    current = &round;
    done.store(0);
    roundNumber.store(r);
    AwaitOrEnd(done, kThreads, "round " + std::to_string(r));
    // Once done, a call returns at once and runs nothing.
    CallOnce(round);
    const bool right = round.runs == 1 && round.returnedEarly == 0 && round.failedCalls == 0;
    if (!right && ++wrongRounds <= 5) {
      ADD_FAILURE() << "round " << r << ": the routine ran " << round.runs << " times, " << round.returnedEarly
                    << " calls returned before it had finished, " << round.failedCalls << " returned non-zero";
    }
  }
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrongRounds, 0) << "of " << kRounds << " rounds";
}

// A routine that throws has not run: the exception reaches its caller, and
// the next call runs the routine again, to completion this time.
TEST(RuntimeOnce, RoutineThatThrowsIsRunAgainByTheNextCall) {
  static int calls = 0;
  pthread_once_t once = PTHREAD_ONCE_INIT;
  void (*const routine)() = [] {
    if (++calls == 1) throw std::runtime_error("first run fails");
  };
  EXPECT_THROW(__wrap_pthread_once(&once, routine), std::runtime_error);
  EXPECT_EQ(__wrap_pthread_once(&once, routine), 0);
  EXPECT_EQ(__wrap_pthread_once(&once, routine), 0);
  EXPECT_EQ(calls, 2);
}

}  // namespace
