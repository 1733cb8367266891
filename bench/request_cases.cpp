/*
 * Runs each step five times between a begin and an end mark and sums the failures of all steps
 * into one report. The order matters: the first two steps need the session held, the next needs
 * this process's reference dropped, and the reference is taken back before the decision steps.
 */
#include "bench/request_cases.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "config/install_data_dir.h"
#include "kivclient.h"
#include "location/platform_location.h"

namespace kiv::bench {
namespace {

constexpr int kRepeats = 5;

// An open that fails is still exactly one request, and leaves no object.
void Mark(const char* step, const wchar_t* edge) {
  // Widens the step name character by character, which suits plain ASCII names: "call" and "begin"
  // give MARK-call-begin.
  const std::wstring name = L"MARK-" + std::wstring(step, step + std::char_traits<char>::length(step)) + L"-" + edge;
  const HANDLE found = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (found != nullptr) ::CloseHandle(found);
}

// Only run() stands between the two marks, so setup and cleanup must stay outside the callable to
// remain uncounted.
template <typename Step>
void Marked(const char* step, Step run) {
  Mark(step, L"begin");
  run();
  Mark(step, L"end");
}

}  // namespace

void RunRequestSteps(BenchEnvironment& env, RunRecord& record) {
  ClientLibrary& library = env.library();
  int failures = 0;
  for (int i = 0; i < kRepeats; ++i) {
    Marked("call", [&] { failures += library.ClientCommand3() != CLIENT_S_OK; });
  }
  for (int i = 0; i < kRepeats; ++i) {
    Marked("init_held", [&] { failures += library.ClientInit() != CLIENT_S_OK; });
    // Unmarked, and needed so that the next repeat starts from the same reference count.
    library.ClientUninit();
  }
  env.DropSessionReference();
  for (int i = 0; i < kRepeats; ++i) {
    Marked("init_built", [&] { failures += library.ClientInit() != CLIENT_S_OK; });
    library.ClientUninit();
  }
  if (!env.TakeSessionReference()) ++failures;
  for (bool withHistory : {false, true}) {
    // Fetched before the marks, so the work of getting the fixture is not counted with the
    // decision.
    const DecideFixture& machine = env.decideMachine(withHistory);
    for (int i = 0; i < kRepeats; ++i) {
      std::wstring platformPath;
      Marked(withHistory ? "decide_full" : "decide_none",
             [&] { failures += !DecidePlatformPathFor(machine.inputs(), platformPath); });
    }
  }
  // The part of an unpinned decision that the machine fixtures skip by
  // naming their history file.
  for (int i = 0; i < kRepeats; ++i) Marked("install_dir", [&] { failures += GetKivInstallDstDir().empty(); });
  std::printf("requests.history_records %zu\n", env.decideMachine(true).recordCount());
  if (failures != 0) record.Fail("a marked step failed " + std::to_string(failures) + " times");
}

}  // namespace kiv::bench
