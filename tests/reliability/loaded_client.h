#pragma once
// The library as an application of the reliability tests sees it: a folder
// of its own with the library and the reference platform beside it (so the
// platform path and every object named after it belong to one test), the
// platform's test behaviours, and the library loaded from the folder into
// this process. Also the helper programs that stand in for other client
// processes.

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "harness/client_app_folder.h"
#include "sample/client_library.h"

namespace kiv::test {

// A helper program built beside the running test program.
std::filesystem::path HelperProgram(const std::wstring& fileName);

class LoadedClient {
 public:
  using SetTimingsFn = void(WINAPI*)(uint32_t readyWaitMs, uint32_t readyTries, uint32_t answerSliceMs);

  struct Options {
    // kivclient.dll (shipped waits) or kivclient_testhooks.dll.
    std::wstring library = L"kivclient.dll";
    std::wstring platformBehaviour;  // KIV_PLATFORM_OPTIONS items; a trace is always added
  };

  explicit LoadedClient(const Options& options);
  // A session still referenced outlives the unload; each test balances its
  // ClientInit calls itself.
  ~LoadedClient();
  LoadedClient(const LoadedClient&) = delete;
  LoadedClient& operator=(const LoadedClient&) = delete;

  // Loads the library from the folder; fails the test when it or an export
  // is missing. setTimings is only resolved from the test library.
  void Load();

  const ClientAppFolder& folder() const { return folder_; }
  std::wstring PlatformPath() const { return (folder_ / L"KivPlatform.exe").wstring(); }
  std::wstring TracePath() const { return (folder_ / L"platform-trace.txt").wstring(); }

  size_t CountTrace(const std::string& fragment) const;
  // Polls the platform's trace until a line holds fragment; false when none
  // did within timeoutMs.
  bool WaitForTrace(const std::string& fragment, DWORD timeoutMs) const;
  // Waits until nothing started from the folder runs any more, for
  // platforms that end by themselves.
  void WaitForPlatformsToEnd() const;

  // True when a thread that holds nothing can take the call lock at once.
  bool CallLockIsFree() const;

  ClientLibrary api;
  SetTimingsFn setTimings = nullptr;

 private:
  ClientAppFolder folder_;
  std::wstring libraryFile_;
  std::unique_ptr<ScopedEnvironmentVariable> behaviour_;
};

}  // namespace kiv::test
