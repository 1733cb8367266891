// futex-pingpong: the physical limit of one request and answer between two
// processes on this machine, natively on Linux (built by scripts/bench.sh
// with the host compiler; not part of the Windows build).
//
//   futex-pingpong ROUND_TRIPS SAMPLES_FILE
//
// A parent and a forked child share one page holding a turn word. The
// parent hands the turn to the child and sleeps on the word until the child
// hands it back; each side wakes the other with FUTEX_WAKE. Every round trip
// is timed with CLOCK_MONOTONIC and written to SAMPLES_FILE in microseconds,
// one per line; the median goes to stdout. Exit code 0 on success, 1 when a
// system call fails, 2 for bad arguments.

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr int kParentTurn = 0;
constexpr int kChildTurn = 1;
constexpr int kStop = 2;

// Shared between the processes, so the futex calls are not private.
long Futex(std::atomic<int>* word, int op, int value) {
  return syscall(SYS_futex, reinterpret_cast<int*>(word), op, value, nullptr, nullptr, 0);
}

// Returns once the word holds something other than notMine.
int WaitWhile(std::atomic<int>* turn, int notMine) {
  for (;;) {
    const int seen = turn->load(std::memory_order_acquire);
    if (seen != notMine) return seen;
    if (Futex(turn, FUTEX_WAIT, notMine) == -1 && errno != EAGAIN && errno != EINTR) return -1;
  }
}

void Hand(std::atomic<int>* turn, int to) {
  turn->store(to, std::memory_order_release);
  Futex(turn, FUTEX_WAKE, 1);
}

double NowUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: futex-pingpong ROUND_TRIPS SAMPLES_FILE\n");
    return 2;
  }
  const long trips = std::strtol(argv[1], nullptr, 10);
  if (trips <= 0) return 2;
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return 1;
  auto* turn = new (page) std::atomic<int>(kParentTurn);

  const pid_t child = fork();
  if (child == -1) return 1;
  if (child == 0) {
    // The child answers every request until told to stop.
    for (;;) {
      const int seen = WaitWhile(turn, kParentTurn);
      if (seen != kChildTurn) _exit(seen == kStop ? 0 : 1);
      Hand(turn, kParentTurn);
    }
  }

  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(trips));
  bool failed = false;
  for (long i = 0; i < trips && !failed; ++i) {
    const double before = NowUs();
    Hand(turn, kChildTurn);
    failed = WaitWhile(turn, kChildTurn) != kParentTurn;
    samples.push_back(NowUs() - before);
  }
  Hand(turn, kStop);
  int status = 0;
  waitpid(child, &status, 0);
  if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;

  FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  for (double v : samples) std::fprintf(out, "%.2f\n", v);
  if (std::fclose(out) != 0) return 1;
  std::sort(samples.begin(), samples.end());
  std::printf("futex round trip p50 %.2f us over %ld round trips\n", samples[samples.size() / 2], trips);
  return 0;
}
