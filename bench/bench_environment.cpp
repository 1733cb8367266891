/*
 * Builds what the cases run against step by step and takes it down again. SetUp stops at the first
 * part that fails, so TearDown has to cope with a half-built environment: resetting an empty
 * pointer does nothing, and sessionHeld_ tells whether a ClientUninit is still owed. The library
 * and the bare client share the platform of the steady folder, which is why the session is opened
 * before the bare client looks for the channel objects.
 */
#include "bench/bench_environment.h"

#include <exception>
#include <vector>

#include "base/module_path.h"
#include "base/unique_handle.h"
#include "bench/support/unique_name.h"
#include "kivclient.h"

namespace kiv::bench {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kVersionedPlatformName[] = L"kiv-bench-versioned-platform.exe";
constexpr wchar_t kPipeEchoName[] = L"kiv-pipe-echo.exe";
// The platform that serves the timed calls stays up for the whole run.
constexpr wchar_t kSteadyPlatformOptions[] = L"idle-exit-ms=never;first-client-ms=never";

}  // namespace

std::unique_ptr<test::ClientAppFolder> MakeAppFolder(const std::string& tag, const fs::path& library,
                                                     const fs::path& platform) {
  auto folder = std::make_unique<test::ClientAppFolder>(tag);
  folder->CopyIn(library);
  folder->CopyIn(platform);
  folder->PinLocalPlatform();
  return folder;
}

// binDir_ is computed from selfPath_, so selfPath_ must stay declared first in the class: members
// are initialised in the order of their declaration.
BenchEnvironment::BenchEnvironment() : selfPath_(GetModulePath(nullptr)), binDir_(selfPath_.parent_path()) {}

bool BenchEnvironment::SetUp(RunRecord& record) {
  workDir_ = std::make_unique<test::ScratchDir>("kiv-bench-work");
  steadyFolder_ = MakeAppFolder("kiv-bench-steady", binDir_ / L"kivclient.dll", binDir_ / L"KivPlatform.exe");
  coldFolder_ = MakeAppFolder("kiv-bench-cold", binDir_ / L"kivclient.dll", binDir_ / L"KivPlatform.exe");
  // A child process inherits the environment as it stands when it starts, so the options are set
  // before ClientInit can bring up the steady platform.
  platformOptions_ = std::make_unique<test::ScopedEnvironmentVariable>(L"KIV_PLATFORM_OPTIONS", kSteadyPlatformOptions);

  std::string error;
  if (!LoadClientLibrary((*steadyFolder_ / L"kivclient.dll").wstring(), library_, error)) {
    record.Fail("kivclient.dll: " + error);
    return false;
  }
  const KIVRESULT init = library_.ClientInit();
  // Set before the result is looked at: a failed ClientInit is paired with a ClientUninit too, and
  // TearDown makes that call.
  sessionHeld_ = true;
  if (init != CLIENT_S_OK) {
    record.Fail("ClientInit against the steady platform returned " + std::to_string(init));
    return false;
  }

  bare_ = std::make_unique<BareCaller>((*steadyFolder_ / L"KivPlatform.exe").wstring());
  if (!bare_->ok()) {
    record.Fail("the bare client cannot open the channel objects by their names");
    return false;
  }
  if (!bare_->CallCommand3(10000)) {
    record.Fail("the bare client's command 3 was not answered with result 0: its names differ from the library's");
    return false;
  }

  if (!StartPipeServer(record)) return false;

  try {
    decideFull_ = std::make_unique<DecideFixture>(binDir_ / kVersionedPlatformName, true);
    decideNone_ = std::make_unique<DecideFixture>(binDir_ / kVersionedPlatformName, false);
  } catch (const std::exception& e) {
    record.Fail(std::string("cannot lay out the decision's machine: ") + e.what());
    return false;
  }
  record.results.notes["install history for the full decision"] =
      std::to_string(decideFull_->recordCount()) + " package records, " + std::to_string(decideFull_->historyBytes()) +
      " bytes of the 65,536 read";
  return true;
}

bool BenchEnvironment::StartPipeServer(RunRecord& record) {
  const std::wstring pipeName = L"\\\\.\\pipe\\" + UniqueObjectName(L"Pipe");
  const std::wstring readyName = UniqueObjectName(L"PipeReady");
  UniqueHandle pipeReady(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
  try {
    pipeServer_ = std::make_unique<test::ChildProcess>(
        binDir_ / kPipeEchoName, std::vector<std::wstring>{pipeName, readyName}, workDir_->path() / L"pipe-echo.txt");
  } catch (const std::exception& e) {
    record.Fail(e.what());
    return false;
  }
  // Waiting on the process as well ends the wait at once, with WAIT_OBJECT_0 + 1, when the server
  // exits early, instead of using up the 60,000 ms. If both are signalled the lower index is
  // returned, so the server counts as ready.
  const HANDLE waits[] = {pipeReady.get(), pipeServer_->handle()};
  if (!pipeReady || ::WaitForMultipleObjects(2, waits, FALSE, kStartTimeoutMs) != WAIT_OBJECT_0) {
    record.Fail("the pipe echo server did not get ready: " + pipeServer_->Output());
    return false;
  }
  pipe_ = std::make_unique<PipeClient>(pipeName);
  if (!pipe_->ok()) {
    record.Fail("cannot open the echo server's pipe");
    return false;
  }
  return true;
}

void BenchEnvironment::TearDown(RunRecord& record) {
  // The server leaves when its client does, so the client's end goes before the wait; in the other
  // order the wait would run out and record a failure.
  pipe_.reset();
  if (pipeServer_ && !pipeServer_->Wait(10000)) record.Fail("the pipe echo server did not leave with its client");
  pipeServer_.reset();
  bare_.reset();
  // This call goes through library_, so it has to come before library_ is replaced by an empty
  // one.
  if (sessionHeld_) library_.ClientUninit();
  sessionHeld_ = false;
  library_ = ClientLibrary();
  platformOptions_.reset();
  // The folders end the platforms started from them.
  steadyFolder_.reset();
  coldFolder_.reset();
  decideFull_.reset();
  decideNone_.reset();
  workDir_.reset();
}

// Calls ClientUninit without looking at sessionHeld_, so each drop needs a reference held before
// it.
void BenchEnvironment::DropSessionReference() {
  library_.ClientUninit();
  sessionHeld_ = false;
}

bool BenchEnvironment::TakeSessionReference() {
  const bool taken = library_.ClientInit() == CLIENT_S_OK;
  // True even when ClientInit failed, as in SetUp, so that TearDown still makes the matching
  // ClientUninit.
  sessionHeld_ = true;
  return taken;
}

}  // namespace kiv::bench
