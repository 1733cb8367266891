/*
 * Builds a scratch folder with a client library and a platform program, loads the library from it
 * and lets tests drive and observe both. The constructor lays out the files and sets the
 * platform's options; Load then fills the function table and test hooks that later calls go
 * through. What the platform did is read back from its trace file, its running processes and the
 * call lock.
 */
#include "support/loaded_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/unique_handle.h"
#include "format/object_names.h"

namespace kiv::test {

// Outputs start as kUntouched, so a test can tell a value the library wrote from one it left
// alone. Numbers outside 0 to 6 run command 7.
CallOutcome RunCommand(const ClientLibrary& api, int command) {
  CallOutcome o{0, kUntouched, kUntouched};
  switch (command) {
    case 0: o.result = api.ClientInit(); break;
    case 1: o.result = api.ClientCommand1(30, 12, &o.out1, &o.out2); break;
    case 2: o.result = api.ClientCommand2(&o.out1); break;
    case 3: o.result = api.ClientCommand3(); break;
    case 4: o.result = api.ClientCommand4(&o.out1); break;
    case 5: o.result = api.ClientCommand5(); break;
    case 6: o.result = api.ClientCommand6(&o.out1); break;
    default: o.result = api.ClientCommand7(); break;
  }
  return o;
}

LoadedClient::LoadedClient(const Options& options) : folder_("kiv-client"), libraryFile_(options.library) {
  folder_.CopyIn(BuiltBinary(libraryFile_));
  if (options.platformCannotStart) {
    folder_.WriteFile(L"KivPlatform.exe", "not a program\r\n");
  } else {
    folder_.CopyIn(BuiltBinary(L"KivPlatform.exe"));
  }
  // The machine's install history, which other tests rewrite, must not
  // choose another platform.
  folder_.PinLocalPlatform();
  // With the behaviour "never-ready" the variable becomes "trace=<TracePath()>;never-ready"; an
  // empty behaviour adds no semicolon.
  std::wstring behaviour = L"trace=" + TracePath();
  if (!options.platformBehaviour.empty()) behaviour += L";" + options.platformBehaviour;
  behaviour_ = std::make_unique<ScopedEnvironmentVariable>(L"KIV_PLATFORM_OPTIONS", behaviour);
}

// The library goes before the folder it was loaded from.
LoadedClient::~LoadedClient() { api.module.reset(); }

void LoadedClient::Load() {
  std::string error;
  ASSERT_TRUE(LoadClientLibrary((folder_ / libraryFile_).wstring(), api, error)) << error;
  // A library without the hooks still loads; the null pointer is reported only once a test asks
  // for a hook.
  if (!ResolveExport(api.module.get(), "KivTestSetSessionTimings", setTimings_, error)) setTimings_ = nullptr;
  if (!ResolveExport(api.module.get(), "KivTestFailAllocationsAfter", failAllocations_, error)) failAllocations_ = nullptr;
}

void LoadedClient::Unload() {
  // The hook pointers lead into the module released here, so they are cleared with it and
  // HasTestHooks fails the test instead of letting a stale call through.
  api = ClientLibrary{};
  setTimings_ = nullptr;
  failAllocations_ = nullptr;
}

bool LoadedClient::HasTestHooks() const {
  if (setTimings_ != nullptr && failAllocations_ != nullptr) return true;
  ADD_FAILURE() << std::filesystem::path(libraryFile_).string() << " has no test hooks (not loaded?)";
  return false;
}

bool LoadedClient::SetSessionTimings(uint32_t readyWaitMs, uint32_t readyTries, uint32_t answerSliceMs) const {
  if (!HasTestHooks()) return false;
  setTimings_(readyWaitMs, readyTries, answerSliceMs);
  return true;
}

void LoadedClient::FailAllocationsAfter(int32_t allocations) const {
  if (HasTestHooks()) failAllocations_(allocations);
}

size_t LoadedClient::CountTrace(const std::string& fragment) const { return CountTraceLines(TracePath(), fragment); }

bool LoadedClient::WaitForTrace(const std::string& fragment, DWORD timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The trace is read before the clock, so even a timeout of 0 looks once.
  while (CountTrace(fragment) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void LoadedClient::WaitForPlatformsToEnd() const {
  for (DWORD id : folder_.RunningProcesses()) {
    UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, id));
    if (process) ::WaitForSingleObject(process.get(), 20000);
  }
}

bool LoadedClient::CallLockIsFree() const {
  const std::wstring name = MakeObjectName(ObjectRole::kCallLock, PlatformPath());
  UniqueHandle lock(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
  // A lock that does not exist, or cannot be opened, counts as not free.
  if (!lock) return false;
  DWORD outcome = WAIT_FAILED;
  // A thread of its own: the caller's thread may own the lock recursively.
  std::thread probe([&] {
    outcome = ::WaitForSingleObject(lock.get(), 0);
    // An abandoned mutex is also granted to the waiter, so this thread must release it, yet the
    // result stays false because its last owner ended without releasing it.
    if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ::ReleaseMutex(lock.get());
  });
  probe.join();
  return outcome == WAIT_OBJECT_0;
}

int32_t LoadedClient::Alive() const {
  // Starting at 7 keeps an output that was never written from passing for an answer of 1.
  int32_t alive = 7;
  EXPECT_EQ(api.ClientIsPlatformAlive(&alive), CLIENT_S_OK);
  return alive;
}

void ExpectCommandsAnswered(const ClientLibrary& api) {
  int32_t out1 = kUntouched;
  int32_t out2 = kUntouched;
  // Command 1 yields sum and difference: 1000 + (-58) = 942 and 1000 - (-58) = 1058, so swapped
  // outputs would show.
  EXPECT_EQ(api.ClientCommand1(1000, -58, &out1, &out2), CLIENT_S_OK);
  EXPECT_EQ(out1, 942);
  EXPECT_EQ(out2, 1058);
  EXPECT_EQ(api.ClientCommand7(), CLIENT_S_OK);
}

}  // namespace kiv::test
