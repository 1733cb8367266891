// kiv-bench.exe: how fast one exchange with the platform is through the
// library, against the same protocol written by hand, a named pipe, many
// callers at once, start-up and the decision on the platform executable.
//
//   kiv-bench.exe [--rounds=N] [--calls=N] [--duration-ms=N] [--init-trials=N]
//                 [--decide-trials=N] [--out=DIR] [--native-samples=FILE]
//                 [--only=GROUP,...] [--quick]
//
// Every case runs once per round, the rounds one after another and the
// cases of a round in an order that turns by one each round, so that a noisy
// spell of the machine touches every case alike. --calls is the number of
// calls per one-at-a-time case and round, --duration-ms the length of each
// contention run. --only limits the run to some of the groups calls,
// contention, init, cold and decide. --quick is one short round, for the
// smoke test.
//
// Output: progress on stderr; on stdout the tables, the goals and, last,
// one "key value" figure per line. With --out the same texts go to
// DIR\tables.md, DIR\goals.md and DIR\figures.txt, and each case's latency
// distribution to DIR\cdf-<case>.dat ("microseconds fraction" lines).
// --native-samples names a file of microsecond samples (one per line) from
// the native futex ping-pong, shown beside the others.
//
// Exit code 0 when every call, start and decision worked (whether the goals
// were met or not is in the figures); 1 when something failed; 2 for bad
// arguments.
//
// Helper modes, started by the benchmark itself:
//   --worker=callers --dll=PATH --threads=N --duration-ms=N --gate=NAME
//                    --ready=NAME --samples=FILE
//       ClientInit, then N threads calling ClientCommand3 from the moment the
//       gate event is set; sets the ready event once the threads exist.
//   --worker=cold --dll=PATH
//       One timed ClientInit (which starts the platform) and ClientUninit.
//   Both print "key=value" lines.

#include <windows.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/bare_client.h"
#include "base/unique_handle.h"
#include "bench_report.h"
#include "channel/call_transport.h"
#include "format/object_names.h"
#include "harness/client_app_folder.h"
#include "location/platform_location.h"
#include "contention.h"
#include "decide_fixture.h"
#include "kivclient.h"
#include "latency_stats.h"
#include "packages/normalize_path.h"
#include "perf_clock.h"
#include "pipe_client.h"
#include "sample/client_library.h"
#include "harness/scratch_dir.h"

namespace kiv::bench {
namespace {

namespace fs = std::filesystem;

using Arguments = std::map<std::wstring, std::wstring>;

constexpr wchar_t kVersionedPlatformName[] = L"kiv-bench-versioned-platform.exe";
constexpr wchar_t kPipeEchoName[] = L"kiv-pipe-echo.exe";
// The platform that serves the timed calls stays up for the whole run.
constexpr wchar_t kSteadyPlatformOptions[] = L"idle-exit-ms=never;first-client-ms=never";
constexpr DWORD kStartTimeoutMs = 60000;

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

void Complain(const std::string& message) { std::fprintf(stderr, "kiv-bench: %s\n", message.c_str()); }

void Progress(const std::string& message) {
  std::fprintf(stderr, "kiv-bench: %s\n", message.c_str());
  std::fflush(stderr);
}

// "--name=value" and bare "--name" (value empty); anything else is refused.
bool ParseArguments(int argc, wchar_t** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.rfind(L"--", 0) != 0) return false;
    const size_t equals = arg.find(L'=');
    if (equals == std::wstring::npos) {
      args[arg.substr(2)] = L"";
    } else {
      args[arg.substr(2, equals - 2)] = arg.substr(equals + 1);
    }
  }
  return true;
}

std::optional<uint32_t> NumberArgument(const Arguments& args, const wchar_t* name, uint32_t fallback) {
  auto found = args.find(name);
  if (found == args.end()) return fallback;
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(found->second.c_str(), &end, 10);
  if (found->second.empty() || *end != L'\0' || value == 0 || value > 100000000ul) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::wstring TextArgument(const Arguments& args, const wchar_t* name) {
  auto found = args.find(name);
  return found == args.end() ? std::wstring() : found->second;
}

fs::path OwnDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return fs::path();
    if (n < path.size()) {
      path.resize(n);
      return fs::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

std::wstring UniqueObjectName(const wchar_t* role) {
  static unsigned counter = 0;
  return std::wstring(L"Kiv-Bench-") + role + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

std::string ReadText(const fs::path& file) { return test::ReadWholeFile(file); }

bool WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

int64_t ReportNumber(const std::multimap<std::string, std::string>& report, const std::string& key) {
  const std::string text = test::ReportValue(report, key);
  return std::strtoll(text.c_str(), nullptr, 0);
}

// --- Helper modes -----------------------------------------------------------

int RunCallersWorker(const Arguments& args) {
  const std::optional<uint32_t> threads = NumberArgument(args, L"threads", 0);
  const std::optional<uint32_t> durationMs = NumberArgument(args, L"duration-ms", 0);
  const std::wstring samplesFile = TextArgument(args, L"samples");
  if (!threads || !durationMs || *threads == 0 || *durationMs == 0 || samplesFile.empty()) return 2;
  ClientLibrary library;
  std::string error;
  if (!LoadClientLibrary(TextArgument(args, L"dll"), library, error)) {
    Complain("kivclient.dll: " + error);
    return 2;
  }
  UniqueHandle gate(::OpenEventW(SYNCHRONIZE, FALSE, TextArgument(args, L"gate").c_str()));
  UniqueHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, TextArgument(args, L"ready").c_str()));
  if (!gate || !ready) return 2;

  const KIVRESULT init = library.ClientInit();
  std::printf("init_result=0x%08" PRIX32 "\n", static_cast<uint32_t>(init));
  if (init != CLIENT_S_OK) {
    library.ClientUninit();
    return 3;
  }
  const auto command3 = library.ClientCommand3;
  const CallerRun run = RunCallers([command3] { return command3() == CLIENT_S_OK; }, static_cast<int>(*threads),
                                   *durationMs, gate.get(), [&ready] { ::SetEvent(ready.get()); });
  library.ClientUninit();

  std::string threadCalls;
  for (int64_t calls : run.callsPerThread) threadCalls += (threadCalls.empty() ? "" : ",") + std::to_string(calls);
  std::printf("calls=%" PRId64 "\nerrors=%" PRId64 "\nfirst_start=%" PRId64 "\nlast_end=%" PRId64
              "\nthread_calls=%s\n",
              run.calls, run.errors, run.firstStart, run.lastEnd, threadCalls.c_str());
  if (!WriteText(fs::path(samplesFile), FormatSamples(run.samples))) return 1;
  return run.errors == 0 ? 0 : 1;
}

int RunColdWorker(const Arguments& args) {
  ClientLibrary library;
  std::string error;
  if (!LoadClientLibrary(TextArgument(args, L"dll"), library, error)) {
    Complain("kivclient.dll: " + error);
    return 2;
  }
  const int64_t before = PerfNow();
  const KIVRESULT init = library.ClientInit();
  const int64_t after = PerfNow();
  library.ClientUninit();
  std::printf("init_result=0x%08" PRIX32 "\nbefore=%" PRId64 "\nafter=%" PRId64 "\n", static_cast<uint32_t>(init),
              before, after);
  return init == CLIENT_S_OK ? 0 : 3;
}

// --- The benchmark ----------------------------------------------------------

struct Settings {
  uint32_t rounds = 7;
  uint32_t calls = 2000;
  uint32_t durationMs = 1500;
  uint32_t initTrials = 30;
  uint32_t decideTrials = 10;
  fs::path outDir;
  fs::path nativeSamples;
  // Groups of cases to run (calls, contention, init, cold, decide); empty
  // runs them all.
  std::vector<std::string> only;

  bool Runs(const char* group) const {
    return only.empty() || std::find(only.begin(), only.end(), group) != only.end();
  }
};

// A folder laid out as an application ships the library, with the settings
// switch that pins the platform beside it.
std::unique_ptr<test::ClientAppFolder> MakeAppFolder(const std::string& tag, const fs::path& binDir) {
  auto folder = std::make_unique<test::ClientAppFolder>(tag);
  folder->CopyIn(binDir / L"kivclient.dll");
  folder->CopyIn(binDir / L"KivPlatform.exe");
  folder->PinLocalPlatform();
  return folder;
}

class Benchmark {
 public:
  explicit Benchmark(const Settings& settings) : settings_(settings), binDir_(OwnDirectory()) {}

  // Builds everything the rounds use; false (after saying why) when any
  // part cannot be made.
  bool SetUp();
  void RunRound(uint32_t round);
  // The latency and contention cases once, untimed, so that the first round
  // finds caches, code and the platform warm.
  void WarmUp();
  void TearDown();

  const BenchResults& results() const { return results_; }
  int failures() const { return failures_; }
  void AddNativeSamples(const LatencySamples& samples) {
    results_.Case("native.futex", "Native Linux futex ping-pong, two processes (for scale)").AddRound(samples);
  }

 private:
  void Fail(const std::string& message) {
    ++failures_;
    Complain(message);
  }

  enum class Way { kLibrary3, kLibrary1, kBare3, kBare1, kPipeTransact, kPipeWriteRead };
  struct OneCallCase {
    const char* key;
    Way way;
    const char* label;
  };
  static const std::vector<OneCallCase>& OneCallCases();
  bool CallOnce(Way way);
  bool BareCall(int32_t command, const std::vector<int32_t>& inputs, const std::vector<int32_t>& outputs);
  void RunSideBySide(uint32_t calls, bool record);
  void RunThreads(int threads, bool bare, bool record);
  void RunProcesses(int processes, int threadsEach, bool record);
  void RunWarmInit(bool nested);
  void RunColdInit(uint32_t round);
  void RunDecide(bool full);

  Settings settings_;
  fs::path binDir_;
  BenchResults results_;
  int failures_ = 0;

  std::unique_ptr<test::ScopedEnvironmentVariable> platformOptions_;
  std::unique_ptr<test::ClientAppFolder> steadyFolder_;
  std::unique_ptr<test::ClientAppFolder> coldFolder_;
  std::unique_ptr<test::ScratchDir> workDir_;
  ClientLibrary library_;
  bool libraryHeld_ = false;

  std::unique_ptr<test::BareClient> bare_;
  UniqueHandle bareCallLock_;
  std::vector<int32_t> bareCommand3Inputs_;

  std::unique_ptr<test::ChildProcess> pipeServer_;
  std::unique_ptr<PipeClient> pipe_;

  std::unique_ptr<DecideFixture> decideFull_;
  std::unique_ptr<DecideFixture> decideNone_;
};

bool Benchmark::SetUp() {
  workDir_ = std::make_unique<test::ScratchDir>("kiv-bench-work");
  steadyFolder_ = MakeAppFolder("kiv-bench-steady", binDir_);
  coldFolder_ = MakeAppFolder("kiv-bench-cold", binDir_);
  platformOptions_ = std::make_unique<test::ScopedEnvironmentVariable>(L"KIV_PLATFORM_OPTIONS", kSteadyPlatformOptions);

  std::string error;
  if (!LoadClientLibrary((*steadyFolder_ / L"kivclient.dll").wstring(), library_, error)) {
    Fail("kivclient.dll: " + error);
    return false;
  }
  const KIVRESULT init = library_.ClientInit();
  libraryHeld_ = true;
  if (init != CLIENT_S_OK) {
    Fail("ClientInit against the steady platform returned " + std::to_string(init));
    return false;
  }

  // The bare client opens the session's objects by the names formed from the
  // same platform path; command 3 answers 0 only for this registered process.
  const std::wstring platformPath = (*steadyFolder_ / L"KivPlatform.exe").wstring();
  bare_ = std::make_unique<test::BareClient>(platformPath);
  bareCallLock_.reset(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, MakeCallLockName(platformPath).c_str()));
  if (!bare_->ok() || !bareCallLock_) {
    Fail("the bare client cannot open the channel objects by their names");
    return false;
  }
  bareCommand3Inputs_ = {static_cast<int32_t>(::GetCurrentProcessId())};
  ::WaitForSingleObject(bareCallLock_.get(), INFINITE);
  const test::BareClient::Answer probe = bare_->Call(3, bareCommand3Inputs_, 10000);
  ::ReleaseMutex(bareCallLock_.get());
  if (!probe.answered || probe.status != 0 || probe.values != std::vector<int32_t>{0}) {
    Fail("the bare client's command 3 was not answered with result 0: its names differ from the library's");
    return false;
  }

  const std::wstring pipeName = L"\\\\.\\pipe\\" + UniqueObjectName(L"Pipe");
  const std::wstring readyName = UniqueObjectName(L"PipeReady");
  UniqueHandle pipeReady(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
  try {
    pipeServer_ = std::make_unique<test::ChildProcess>(binDir_ / kPipeEchoName,
                                                       std::vector<std::wstring>{pipeName, readyName},
                                                       workDir_->path() / L"pipe-echo.txt");
  } catch (const std::exception& e) {
    Fail(e.what());
    return false;
  }
  const HANDLE waits[] = {pipeReady.get(), pipeServer_->handle()};
  if (!pipeReady || ::WaitForMultipleObjects(2, waits, FALSE, kStartTimeoutMs) != WAIT_OBJECT_0) {
    Fail("the pipe echo server did not get ready: " + pipeServer_->Output());
    return false;
  }
  pipe_ = std::make_unique<PipeClient>(pipeName);
  if (!pipe_->ok()) {
    Fail("cannot open the echo server's pipe");
    return false;
  }

  try {
    decideFull_ = std::make_unique<DecideFixture>(binDir_ / kVersionedPlatformName, true);
    decideNone_ = std::make_unique<DecideFixture>(binDir_ / kVersionedPlatformName, false);
  } catch (const std::exception& e) {
    Fail(std::string("cannot lay out the decision's machine: ") + e.what());
    return false;
  }
  results_.notes["install history for the full decision"] =
      std::to_string(decideFull_->recordCount()) + " package records, " + std::to_string(decideFull_->historyBytes()) +
      " bytes of the 65,536 read";
  return true;
}

void Benchmark::TearDown() {
  pipe_.reset();
  if (pipeServer_ && !pipeServer_->Wait(10000)) Fail("the pipe echo server did not leave with its client");
  pipeServer_.reset();
  bare_.reset();
  bareCallLock_.reset();
  if (libraryHeld_) library_.ClientUninit();
  libraryHeld_ = false;
  library_ = ClientLibrary();
  platformOptions_.reset();
  // The folders end the platforms started from them.
  steadyFolder_.reset();
  coldFolder_.reset();
  decideFull_.reset();
  decideNone_.reset();
  workDir_.reset();
}

const std::vector<Benchmark::OneCallCase>& Benchmark::OneCallCases() {
  static const std::vector<OneCallCase> cases = {
      {"bare.cmd3", Way::kBare3, "Bare protocol by hand, command 3 (4 bytes in, 4 out)"},
      {"lib.cmd3", Way::kLibrary3, "Library: ClientCommand3"},
      {"pipe.transact", Way::kPipeTransact, "Named pipe, TransactNamedPipe, 12 bytes each way"},
      {"pipe.write_read", Way::kPipeWriteRead, "Named pipe, WriteFile + ReadFile, 12 bytes each way"},
      {"bare.cmd1", Way::kBare1, "Bare protocol by hand, command 1 (8 bytes in, 12 out)"},
      {"lib.cmd1", Way::kLibrary1, "Library: ClientCommand1"},
  };
  return cases;
}

bool Benchmark::CallOnce(Way way) {
  static const std::vector<int32_t> command1Inputs = {5, -3};
  static const std::vector<int32_t> command1Outputs = {0, 2, 8};
  static const std::vector<int32_t> command3Outputs = {0};
  // The pipe carries what the call area carries for command 3: command,
  // byte count and one value in; status, byte count and one value back.
  const int32_t processId = static_cast<int32_t>(::GetCurrentProcessId());
  const int32_t pipeRequest[3] = {3, 4, processId};
  int32_t pipeAnswer[3] = {};
  switch (way) {
    case Way::kLibrary3:
      return library_.ClientCommand3() == CLIENT_S_OK;
    case Way::kLibrary1: {
      int32_t out1 = 0, out2 = 0;
      return library_.ClientCommand1(5, -3, &out1, &out2) == CLIENT_S_OK && out1 == 2 && out2 == 8;
    }
    case Way::kBare3:
      return BareCall(3, bareCommand3Inputs_, command3Outputs);
    case Way::kBare1:
      return BareCall(1, command1Inputs, command1Outputs);
    case Way::kPipeTransact:
      return pipe_->Transact(pipeRequest, sizeof pipeRequest, pipeAnswer, sizeof pipeAnswer) &&
             pipeAnswer[2] == processId;
    case Way::kPipeWriteRead:
      return pipe_->WriteThenRead(pipeRequest, sizeof pipeRequest, pipeAnswer, sizeof pipeAnswer) &&
             pipeAnswer[2] == processId;
  }
  return false;
}

// The protocol's exchange as a client without the library makes it: the
// call lock by hand around the bare client's write, reset, set, wait, read.
bool Benchmark::BareCall(int32_t command, const std::vector<int32_t>& inputs, const std::vector<int32_t>& outputs) {
  ::WaitForSingleObject(bareCallLock_.get(), INFINITE);
  const test::BareClient::Answer answer = bare_->Call(command, inputs);
  ::ReleaseMutex(bareCallLock_.get());
  return answer.answered && answer.status == 0 && answer.values == outputs;
}

void Benchmark::RunSideBySide(uint32_t calls, bool record) {
  // One call of each case in turn, starting one case later each time, so
  // that every case meets the machine in the same moods.
  const std::vector<OneCallCase>& cases = OneCallCases();
  std::vector<LatencySamples> samples(cases.size());
  std::vector<int64_t> errors(cases.size(), 0);
  for (LatencySamples& s : samples) s.Reserve(calls);
  for (uint32_t i = 0; i < calls; ++i) {
    for (size_t j = 0; j < cases.size(); ++j) {
      const size_t c = (i + j) % cases.size();
      const int64_t before = PerfNow();
      const bool ok = CallOnce(cases[c].way);
      samples[c].Add(PerfMicroseconds(PerfNow() - before));
      if (!ok) ++errors[c];
    }
  }
  for (size_t c = 0; c < cases.size(); ++c) {
    if (errors[c] != 0) Fail(std::string(cases[c].key) + ": " + std::to_string(errors[c]) + " calls failed");
    if (record) results_.Case(cases[c].key, cases[c].label).AddRound(samples[c]);
  }
}

void Benchmark::RunThreads(int threads, bool bare, bool record) {
  UniqueHandle gate(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const auto command3 = library_.ClientCommand3;
  const std::vector<int32_t> command3Outputs = {0};
  // The bare client holds one call area's worth of state: the call lock
  // keeps its threads apart, as it keeps the library's.
  auto bareCall = [this, &command3Outputs] { return BareCall(3, bareCommand3Inputs_, command3Outputs); };
  const CallerRun run =
      bare ? RunCallers(bareCall, threads, settings_.durationMs, gate.get(), [&gate] { ::SetEvent(gate.get()); })
           : RunCallers([command3] { return command3() == CLIENT_S_OK; }, threads, settings_.durationMs, gate.get(),
                        [&gate] { ::SetEvent(gate.get()); });
  const std::string key = std::string(bare ? "bare_threads." : "threads.") + std::to_string(threads);
  if (run.errors != 0) Fail(key + ": " + std::to_string(run.errors) + " calls failed");
  if (!record) return;
  CaseResult& result =
      results_.Case(key, std::string(bare ? "Bare protocol, " : "") + std::to_string(threads) +
                             (threads == 1 ? " thread" : " threads") + " in one process");
  result.AddRound(run.samples);
  result.roundRates.push_back(run.CallsPerSecond());
  result.roundShares.push_back(run.SmallestThreadShare());
}

void Benchmark::RunProcesses(int processes, int threadsEach, bool record) {
  const std::wstring gateName = UniqueObjectName(L"Gate");
  UniqueHandle gate(::CreateEventW(nullptr, TRUE, FALSE, gateName.c_str()));
  struct Worker {
    UniqueHandle ready;
    fs::path samples;
    std::unique_ptr<test::ChildProcess> process;
  };
  std::vector<Worker> workers(static_cast<size_t>(processes));
  const fs::path self = binDir_ / L"kiv-bench.exe";
  for (size_t i = 0; i < workers.size(); ++i) {
    Worker& w = workers[i];
    const std::wstring readyName = UniqueObjectName(L"WorkerReady");
    w.ready.reset(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    w.samples = workDir_->path() / (L"worker-" + std::to_wstring(i) + L".samples");
    const std::vector<std::wstring> args = {
        L"--worker=callers",
        L"--dll=" + (*steadyFolder_ / L"kivclient.dll").wstring(),
        L"--threads=" + std::to_wstring(threadsEach),
        L"--duration-ms=" + std::to_wstring(settings_.durationMs),
        L"--gate=" + gateName,
        L"--ready=" + readyName,
        L"--samples=" + w.samples.wstring(),
    };
    try {
      w.process = std::make_unique<test::ChildProcess>(self, args,
                                                       workDir_->path() / (L"worker-" + std::to_wstring(i) + L".txt"));
    } catch (const std::exception& e) {
      Fail(e.what());
      return;
    }
  }
  for (Worker& w : workers) {
    const HANDLE waits[] = {w.ready.get(), w.process->handle()};
    if (::WaitForMultipleObjects(2, waits, FALSE, kStartTimeoutMs) != WAIT_OBJECT_0) {
      Fail("a caller process did not get ready: " + w.process->Output());
      return;
    }
  }
  ::SetEvent(gate.get());

  CallerRun total;
  for (Worker& w : workers) {
    if (!w.process->Wait(settings_.durationMs + kStartTimeoutMs) || w.process->ExitCode() != 0) {
      Fail("a caller process failed: " + w.process->Output());
      return;
    }
    const auto report = test::ParseReport(w.process->Output());
    CallerRun run;
    run.calls = ReportNumber(report, "calls");
    run.errors = ReportNumber(report, "errors");
    run.firstStart = ReportNumber(report, "first_start");
    run.lastEnd = ReportNumber(report, "last_end");
    std::istringstream threadCalls(test::ReportValue(report, "thread_calls"));
    for (std::string calls; std::getline(threadCalls, calls, ',');) run.callsPerThread.push_back(std::stoll(calls));
    run.samples = ParseSamples(ReadText(w.samples));
    if (static_cast<int64_t>(run.samples.size()) != run.calls) {
      Fail("a caller process's samples do not match its count of calls");
      return;
    }
    total.Merge(run);
  }
  if (!record) return;
  CaseResult& result = results_.Case("procs." + std::to_string(processes) + "x" + std::to_string(threadsEach),
                                     std::to_string(processes) + " processes of " + std::to_string(threadsEach) +
                                         " threads");
  result.AddRound(total.samples);
  result.roundRates.push_back(total.CallsPerSecond());
  result.roundShares.push_back(total.SmallestThreadShare());
}

void Benchmark::RunWarmInit(bool nested) {
  // Without a reference of its own the process builds and destroys the whole
  // session each time; nested, ClientInit only connects again. One
  // ClientCommand3 between each ClientInit and its ClientUninit is the
  // yardstick, timed under the same conditions.
  if (!nested) {
    library_.ClientUninit();
    libraryHeld_ = false;
  }
  LatencySamples pairs, calls;
  int failures = 0;
  for (uint32_t i = 0; i < settings_.initTrials; ++i) {
    const int64_t start = PerfNow();
    const KIVRESULT init = library_.ClientInit();
    const int64_t initDone = PerfNow();
    const KIVRESULT call = library_.ClientCommand3();
    const int64_t callDone = PerfNow();
    library_.ClientUninit();
    const int64_t end = PerfNow();
    pairs.Add(PerfMicroseconds((initDone - start) + (end - callDone)));
    calls.Add(PerfMicroseconds(callDone - initDone));
    if (init != CLIENT_S_OK || call != CLIENT_S_OK) ++failures;
  }
  if (!nested) {
    if (library_.ClientInit() != CLIENT_S_OK) ++failures;
    libraryHeld_ = true;
  }
  if (failures != 0) Fail("warm ClientInit failed " + std::to_string(failures) + " times");
  if (nested) {
    results_.Case("init.nested", "ClientInit + ClientUninit, session already held (connect only)").AddRound(pairs);
    results_.Case("init.nested_call", "ClientCommand3 between those (yardstick)").AddRound(calls);
  } else {
    results_.Case("init.first", "ClientInit + ClientUninit, platform running and ready (session built and destroyed)")
        .AddRound(pairs);
    results_.Case("init.first_call", "ClientCommand3 between those (yardstick)").AddRound(calls);
  }
}

void Benchmark::RunColdInit(uint32_t round) {
  const std::wstring platformPath = (*coldFolder_ / L"KivPlatform.exe").wstring();
  const std::wstring platformMutex = MakePlatformMutexName(platformPath);
  if (IsPlatformMutexPresent(platformMutex.c_str())) {
    Fail("the cold platform of the previous trial is still running");
    return;
  }
  const fs::path trace = *coldFolder_ / (L"trace-" + std::to_wstring(round) + L".txt");
  std::unique_ptr<test::ChildProcess> child;
  {
    test::ScopedEnvironmentVariable options(L"KIV_PLATFORM_OPTIONS",
                                            L"idle-exit-ms=0;check-interval-ms=20;trace=" + trace.wstring());
    try {
      child = std::make_unique<test::ChildProcess>(
          binDir_ / L"kiv-bench.exe",
          std::vector<std::wstring>{L"--worker=cold", L"--dll=" + (*coldFolder_ / L"kivclient.dll").wstring()},
          workDir_->path() / (L"cold-" + std::to_wstring(round) + L".txt"));
    } catch (const std::exception& e) {
      Fail(e.what());
      return;
    }
  }
  if (!child->Wait(3 * kStartTimeoutMs) || child->ExitCode() != 0) {
    Fail("the cold ClientInit failed: " + child->Output());
    return;
  }
  // With its only client gone, the platform leaves by itself at its next
  // presence check; the next trial must find it gone.
  std::vector<UniqueHandle> platforms;
  for (DWORD id : coldFolder_->RunningProcesses())
    platforms.emplace_back(::OpenProcess(SYNCHRONIZE, FALSE, id));
  for (const UniqueHandle& platform : platforms) {
    if (platform && ::WaitForSingleObject(platform.get(), kStartTimeoutMs) != WAIT_OBJECT_0)
      Fail("the cold platform did not leave after its client");
  }

  const auto report = test::ParseReport(child->Output());
  const int64_t before = ReportNumber(report, "before");
  const int64_t after = ReportNumber(report, "after");

  int64_t readyAt = 0;
  std::istringstream lines(ReadText(trace));
  for (std::string line; std::getline(lines, line);) {
    const size_t stamp = line.find(" ready ");
    const size_t qpc = line.find(" qpc=");
    if (stamp != std::string::npos && qpc != std::string::npos) {
      readyAt = std::strtoll(line.c_str() + qpc + 5, nullptr, 10);
      break;
    }
  }
  if (readyAt <= before || readyAt > after) {
    Fail("the cold platform's trace has no ready stamp inside the ClientInit it answered");
    return;
  }
  LatencySamples total, afterReady;
  total.Add(PerfMicroseconds(after - before));
  afterReady.Add(PerfMicroseconds(after - readyAt));
  results_.Case("init.cold", "Cold ClientInit: starts the platform, total").AddRound(total);
  results_.Case("init.cold_after_ready", "Cold ClientInit: from the platform's ready event to the return")
      .AddRound(afterReady);
}

void Benchmark::RunDecide(bool full) {
  const DecideFixture& fixture = full ? *decideFull_ : *decideNone_;
  LatencySamples samples;
  int wrong = 0;
  for (uint32_t i = 0; i < settings_.decideTrials; ++i) {
    std::wstring platformPath;
    const int64_t before = PerfNow();
    const bool found = DecidePlatformPathFor(fixture.inputs(), platformPath);
    samples.Add(PerfMicroseconds(PerfNow() - before));
    if (!found || NormalizePath(platformPath) != fixture.expectedPath()) ++wrong;
  }
  if (wrong != 0) Fail("the decision chose another executable " + std::to_string(wrong) + " times");
  results_
      .Case(full ? "decide.full" : "decide.none",
            full ? "Decision on the platform executable, full install history"
                 : "Decision on the platform executable, no install history")
      .AddRound(samples);
}

void Benchmark::WarmUp() {
  RunSideBySide(std::min<uint32_t>(settings_.calls, 200), false);
  RunThreads(4, false, false);
}

void Benchmark::RunRound(uint32_t round) {
  if (settings_.Runs("calls")) RunSideBySide(settings_.calls, true);
  if (settings_.Runs("contention")) {
    // Threads in this process (negative: through the bare protocol), or 0
    // for four processes of four threads.
    const std::vector<int> contention = {1, 4, 16, 0, -1, -16};
    for (size_t i = 0; i < contention.size(); ++i) {
      const int threads = contention[(i + round) % contention.size()];
      if (threads == 0) {
        RunProcesses(4, 4, true);
      } else {
        RunThreads(threads < 0 ? -threads : threads, threads < 0, true);
      }
    }
  }
  if (settings_.Runs("init")) {
    RunWarmInit(false);
    RunWarmInit(true);
  }
  if (settings_.Runs("cold")) RunColdInit(round);
  if (settings_.Runs("decide")) {
    RunDecide(true);
    RunDecide(false);
  }
}

bool ReadSettings(const Arguments& args, Settings& settings) {
  const bool quick = args.count(L"quick") != 0;
  if (quick) settings = Settings{1, 30, 100, 3, 2, {}, {}, {}};
  const std::optional<uint32_t> rounds = NumberArgument(args, L"rounds", settings.rounds);
  const std::optional<uint32_t> calls = NumberArgument(args, L"calls", settings.calls);
  const std::optional<uint32_t> durationMs = NumberArgument(args, L"duration-ms", settings.durationMs);
  const std::optional<uint32_t> initTrials = NumberArgument(args, L"init-trials", settings.initTrials);
  const std::optional<uint32_t> decideTrials = NumberArgument(args, L"decide-trials", settings.decideTrials);
  if (!rounds || !calls || !durationMs || !initTrials || !decideTrials) return false;
  settings.rounds = *rounds;
  settings.calls = *calls;
  settings.durationMs = *durationMs;
  settings.initTrials = *initTrials;
  settings.decideTrials = *decideTrials;
  settings.outDir = TextArgument(args, L"out");
  settings.nativeSamples = TextArgument(args, L"native-samples");
  std::istringstream groups(Narrow(TextArgument(args, L"only")));
  for (std::string group; std::getline(groups, group, ',');) {
    static const char* const kGroups[] = {"calls", "contention", "init", "cold", "decide"};
    if (std::find(std::begin(kGroups), std::end(kGroups), group) == std::end(kGroups)) return false;
    settings.only.push_back(group);
  }
  static const wchar_t* const known[] = {L"quick", L"rounds", L"calls", L"duration-ms", L"init-trials",
                                         L"decide-trials", L"out", L"native-samples", L"only"};
  for (const auto& arg : args) {
    if (std::none_of(std::begin(known), std::end(known), [&](const wchar_t* k) { return arg.first == k; }))
      return false;
  }
  return true;
}

bool WriteOutputs(const Settings& settings, const BenchResults& results, const std::string& tables,
                  const std::string& goals, const std::string& figures) {
  std::error_code ec;
  fs::create_directories(settings.outDir, ec);
  bool ok = WriteText(settings.outDir / L"tables.md", tables) && WriteText(settings.outDir / L"goals.md", goals) &&
            WriteText(settings.outDir / L"figures.txt", figures);
  for (const char* key : {"native.futex", "bare.cmd3", "lib.cmd3", "lib.cmd1", "pipe.transact", "pipe.write_read",
                          "threads.1", "threads.16", "procs.4x4"}) {
    const CaseResult* c = results.Find(key);
    if (c == nullptr) continue;
    ok = WriteText(settings.outDir / (L"cdf-" + fs::path(key).wstring() + L".dat"),
                   CumulativeDistribution(c->samples, 1500)) &&
         ok;
  }
  return ok;
}

int RunBenchmark(const Arguments& args) {
  Settings settings;
  if (!ReadSettings(args, settings)) {
    Complain("usage: kiv-bench.exe [--rounds=N] [--calls=N] [--duration-ms=N] [--init-trials=N] "
             "[--decide-trials=N] [--out=DIR] [--native-samples=FILE] [--only=GROUP,...] [--quick]");
    return 2;
  }
  Benchmark bench(settings);
  if (!settings.nativeSamples.empty()) {
    const LatencySamples native = ParseSamples(ReadText(settings.nativeSamples));
    if (native.empty()) {
      Complain("no samples in " + Narrow(settings.nativeSamples.wstring()));
      return 2;
    }
    bench.AddNativeSamples(native);
  }
  bool completed = false;
  try {
    if (bench.SetUp()) {
      Progress("warming up");
      bench.WarmUp();
      for (uint32_t round = 0; round < settings.rounds; ++round) {
        Progress("round " + std::to_string(round + 1) + " of " + std::to_string(settings.rounds));
        bench.RunRound(round);
      }
      completed = true;
    }
  } catch (const std::exception& e) {
    Complain(std::string("stopped: ") + e.what());
  }
  bench.TearDown();
  if (!completed) return 1;

  std::vector<Figure> figures = ComputeFigures(bench.results());
  const std::vector<GoalCheck> goals = CheckGoals(figures);
  const auto missed = std::count_if(goals.begin(), goals.end(), [](const GoalCheck& g) { return g.measured && !g.met; });
  figures.push_back({"goals.missed", static_cast<double>(missed)});
  const std::string tables = FormatTables(bench.results());
  const std::string goalText = FormatGoals(goals);
  const std::string figureText = FormatFigures(figures);
  std::printf("%s\n%s\n%s", tables.c_str(), goalText.c_str(), figureText.c_str());
  if (!settings.outDir.empty() && !WriteOutputs(settings, bench.results(), tables, goalText, figureText)) {
    Complain("cannot write the results to " + Narrow(settings.outDir.wstring()));
    return 1;
  }
  return bench.failures() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kiv::bench

int wmain(int argc, wchar_t** argv) {
  using namespace kiv::bench;
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    Complain("arguments take the form --name=value");
    return 2;
  }
  const std::wstring worker = TextArgument(args, L"worker");
  if (worker == L"callers") return RunCallersWorker(args);
  if (worker == L"cold") return RunColdWorker(args);
  if (!worker.empty()) return 2;
  return RunBenchmark(args);
}
