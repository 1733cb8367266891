#pragma once
// The library as a test's own application loads it: a folder of the test's
// own with the library and the reference platform beside it (so the
// platform path and every kernel object named after it belong to one test),
// the platform's test behaviours with a trace, and the library loaded from
// the folder into this process. A step that goes wrong fails the running
// test.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "harness/client_app_folder.h"
#include "kivclient.h"
#include "sample/client_library.h"

namespace kiv::test {

// The value an output starts with, so that one still holding it was not
// written.
constexpr int32_t kUntouched = 0x0DDBA11;

// What one call returned and wrote; out2 only from command 1.
struct CallOutcome {
  KIVRESULT result;
  int32_t out1;
  int32_t out2;
};
// Calls command 0 (ClientInit) to 7 with outputs set to kUntouched;
// command 1 sends 30 and 12.
CallOutcome RunCommand(const ClientLibrary& api, int command);

class LoadedClient {
 public:
  struct Options {
    // kivclient.dll (the shipped waits) or kivclient_testhooks.dll.
    std::wstring library = L"kivclient.dll";
    std::wstring platformBehaviour;  // KIV_PLATFORM_OPTIONS items; a trace is always added
    // A file that is no program stands in for the platform: every start
    // fails, and the session's names stay this folder's own.
    bool platformCannotStart = false;
  };

  explicit LoadedClient(const Options& options);
  // A session still referenced outlives the unload; each test balances its
  // ClientInit calls itself.
  ~LoadedClient();
  LoadedClient(const LoadedClient&) = delete;
  LoadedClient& operator=(const LoadedClient&) = delete;

  // Loads the library from the folder; fails the test when it or one of the
  // ten exports is missing.
  void Load();
  // Unloads it (a session still referenced goes with it); Load may follow.
  void Unload();
  // Shortens the session's waits. Only the test library can; with the
  // shipped one this fails the test and returns false.
  bool SetSessionTimings(uint32_t readyWaitMs, uint32_t readyTries, uint32_t answerSliceMs) const;
  // From now on the library's next `allocations` allocations succeed and
  // every later one throws std::bad_alloc; negative: none fails. Only the
  // test library can; with the shipped one this fails the test.
  void FailAllocationsAfter(int32_t allocations) const;

  const ClientAppFolder& folder() const { return folder_; }
  // The path the library decides on: the platform beside the library.
  std::wstring PlatformPath() const { return (folder_ / L"KivPlatform.exe").wstring(); }
  std::wstring TracePath() const { return (folder_ / L"platform-trace.txt").wstring(); }

  // Lines of the platform's trace holding fragment.
  size_t CountTrace(const std::string& fragment) const;
  size_t Starts() const { return CountTrace(" start "); }
  size_t Requests(int command) const { return CountTrace(" command=" + std::to_string(command) + " "); }
  // Polls the trace until a line holds fragment; false when none did within
  // timeoutMs.
  bool WaitForTrace(const std::string& fragment, DWORD timeoutMs) const;
  // Waits until nothing started from the folder runs any more, so that the
  // trace holds everything; only for platforms that end by themselves.
  void WaitForPlatformsToEnd() const;

  // True when a thread that holds nothing can take the call lock at once.
  bool CallLockIsFree() const;
  // What ClientIsPlatformAlive stores; another result than CLIENT_S_OK
  // fails the test.
  int32_t Alive() const;

  ClientLibrary api;

 private:
  using SetTimingsFn = void(WINAPI*)(uint32_t readyWaitMs, uint32_t readyTries, uint32_t answerSliceMs);
  using FailAllocationsFn = void(WINAPI*)(int32_t allocations);

  // Fails the test unless the test library, with its hooks, is loaded.
  bool HasTestHooks() const;

  ClientAppFolder folder_;
  std::wstring libraryFile_;
  std::unique_ptr<ScopedEnvironmentVariable> behaviour_;
  // Both null unless the test library is loaded.
  SetTimingsFn setTimings_ = nullptr;
  FailAllocationsFn failAllocations_ = nullptr;
};

// Command 1 with inputs of its own (1000, -58) and command 7 (which needs
// this process registered), each answered as the reference platform
// answers them; failures are reported where called.
void ExpectCommandsAnswered(const ClientLibrary& api);

}  // namespace kiv::test
