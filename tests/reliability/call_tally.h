#pragma once
// What a helper client process saw of its library calls, and the inputs of
// ClientCommand1 that let every caller recognise its own answer. A helper
// prints its tally as "key=value" lines; the test reads them back with
// ParseReport.
//
//   calls=N              library calls timed (remote calls only)
//   answers=N            calls that completed with the right outputs
//   wrong_answers=N      calls that completed with outputs not this caller's
//   failures=N           calls whose result has the top bit set
//   failure_code=0x...:N one line per distinct failure result
//   calls_over_2s=N      calls that took longer than 2 s
//   longest_call_us=N

#include <windows.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>

#include "kivclient.h"

namespace kiv::test {

inline int64_t NowMicroseconds() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<int64_t>(now.QuadPart) / frequency * 1000000 +
         static_cast<int64_t>(now.QuadPart) % frequency * 1000000 / frequency;
}

constexpr int64_t kCallLimitUs = 2000000;

struct CallTally {
  int64_t calls = 0;
  int64_t answers = 0;
  int64_t wrongAnswers = 0;
  std::map<uint32_t, int64_t> failuresByCode;
  int64_t callsOverLimit = 0;
  int64_t longestCallUs = 0;

  // outputsRight is only looked at when the result is not a failure.
  void Record(KIVRESULT result, bool outputsRight, int64_t elapsedUs) {
    ++calls;
    if (elapsedUs > longestCallUs) longestCallUs = elapsedUs;
    if (elapsedUs > kCallLimitUs) ++callsOverLimit;
    if (result < 0) {
      ++failuresByCode[static_cast<uint32_t>(result)];
    } else if (outputsRight) {
      ++answers;
    } else {
      ++wrongAnswers;
    }
  }

  void Merge(const CallTally& other) {
    calls += other.calls;
    answers += other.answers;
    wrongAnswers += other.wrongAnswers;
    for (const auto& [code, count] : other.failuresByCode) failuresByCode[code] += count;
    callsOverLimit += other.callsOverLimit;
    if (other.longestCallUs > longestCallUs) longestCallUs = other.longestCallUs;
  }

  int64_t Failures() const {
    int64_t total = 0;
    for (const auto& entry : failuresByCode) total += entry.second;
    return total;
  }

  void Print() const {
    std::printf("calls=%" PRId64 "\n", calls);
    std::printf("answers=%" PRId64 "\n", answers);
    std::printf("wrong_answers=%" PRId64 "\n", wrongAnswers);
    std::printf("failures=%" PRId64 "\n", Failures());
    for (const auto& [code, count] : failuresByCode) {
      std::printf("failure_code=0x%08" PRIX32 ":%" PRId64 "\n", code, count);
    }
    std::printf("calls_over_2s=%" PRId64 "\n", callsOverLimit);
    std::printf("longest_call_us=%" PRId64 "\n", longestCallUs);
  }
};

// value1 carries the client number, the thread number and the call number in
// separate bit fields, so that no two calls of one test send the same
// inputs; value2 varies with all three. Sums and differences stay within 32
// bits.
struct Command1Inputs {
  int32_t value1;
  int32_t value2;

  static Command1Inputs For(uint32_t client, uint32_t thread, uint32_t call) {
    const uint32_t value1 = ((client & 0x1Fu) << 25) | ((thread & 0xFu) << 21) | (call & 0x1FFFFFu);
    const int32_t magnitude = static_cast<int32_t>((client * 977u + thread * 131u + call * 7u) & 0x7FFFu);
    return {static_cast<int32_t>(value1), call % 2 == 0 ? magnitude : -magnitude};
  }

  // The reference platform answers out1 = value1 + value2, out2 = value1 -
  // value2.
  bool IsAnswer(int32_t out1, int32_t out2) const {
    return out1 == value1 + value2 && out2 == value1 - value2;
  }
};

}  // namespace kiv::test
