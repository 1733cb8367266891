/*
 * Prepares a private client folder in the constructor and maps the library from it only in Load,
 * when the platform options are already in the environment. The trace queries and the lock probe
 * then watch the platform from outside, through a file and a named mutex that both derive from the
 * folder's path.
 */
#include "loaded_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/unique_handle.h"
#include "format/object_names.h"

namespace kiv::test {

std::filesystem::path HelperProgram(const std::wstring& fileName) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 characters and so on, until the path fits.
    const DWORD length = ::GetModuleFileNameW(nullptr, &self[0], static_cast<DWORD>(self.size()));
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path() / fileName;
}

LoadedClient::LoadedClient(const Options& options) : folder_("kiv-rel"), libraryFile_(options.library) {
  folder_.CopyIn(BuiltBinary(libraryFile_));
  folder_.CopyIn(BuiltBinary(L"KivPlatform.exe"));
  // The machine's install history, which other tests rewrite, must not
  // choose another platform.
  folder_.PinLocalPlatform();
  std::wstring behaviour = L"trace=" + TracePath();
  if (!options.platformBehaviour.empty()) behaviour += L";" + options.platformBehaviour;
  behaviour_ = std::make_unique<ScopedEnvironmentVariable>(L"KIV_PLATFORM_OPTIONS", behaviour);
}

// Members are destroyed in reverse order, which would put api after folder_. Unloading here comes
// first, because Windows cannot delete a DLL that is still mapped.
LoadedClient::~LoadedClient() { api.module.reset(); }

void LoadedClient::Load() {
  std::string error;
  ASSERT_TRUE(LoadClientLibrary((folder_ / libraryFile_).wstring(), api, error)) << error;
  FARPROC proc = ::GetProcAddress(api.module.get(), "KivTestSetSessionTimings");
  if (proc != nullptr) setTimings = reinterpret_cast<SetTimingsFn>(reinterpret_cast<void (*)()>(proc));
}

size_t LoadedClient::CountTrace(const std::string& fragment) const {
  return CountTraceLines(TracePath(), fragment);
}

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
  UniqueHandle lock(
      ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, MakeCallLockName(PlatformPath()).c_str()));
  if (!lock) return false;
  DWORD outcome = WAIT_FAILED;
  // A thread of its own: the caller's thread may own the lock recursively.
  std::thread probe([&] {
    outcome = ::WaitForSingleObject(lock.get(), 0);
    if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ::ReleaseMutex(lock.get());
  });
  probe.join();
  // WAIT_ABANDONED counts as not free: an owner ended while holding the lock. The probe releases
  // it all the same, so that state is reported only once.
  return outcome == WAIT_OBJECT_0;
}

}  // namespace kiv::test
