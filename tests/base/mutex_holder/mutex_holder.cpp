/*
 * A helper process that takes a named mutex so a test can see it owned, free or abandoned from
 * outside. The first argument picks the mode, the second names the mutex, and further ones name
 * events that the test must have created already. The exit code carries the result.
 */
#include "mutex_holder.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "base/named_mutex.h"
#include "base/unique_handle.h"

namespace {

using namespace kiv::test;

// Bounds the wait of an orphaned holder whose test has died.
constexpr DWORD kReleaseTimeoutMs = 120000;

// Widens char by char without a code page, so names must be plain ASCII.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

kiv::UniqueHandle OpenEvent(const char* name) {
  return kiv::UniqueHandle(::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, Widen(name).c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return kHolderUsage;
  const std::string mode = argv[1];
  kiv::NamedMutex mutex(kiv::NamedMutex::CREATE, Widen(argv[2]).c_str());
  if (mutex.handle() == nullptr) return kHolderNoObject;

  if (mode == "probe") {
    const DWORD outcome = ::WaitForSingleObject(mutex.handle(), 0);
    if (outcome == WAIT_TIMEOUT) return kHolderBusy;
    // An abandoned mutex is also acquired by the wait, so both outcomes go on to Unlock.
    if (outcome != WAIT_OBJECT_0 && outcome != WAIT_ABANDONED) return kHolderNoObject;
    mutex.Unlock();
    return kHolderDone;
  }

  if (mode == "hold" && argc == 5) {
    kiv::UniqueHandle held = OpenEvent(argv[3]);
    kiv::UniqueHandle release = OpenEvent(argv[4]);
    if (!held || !release) return kHolderNoObject;
    // The held event is set after this succeeds, so a signalled test can rely on the mutex being
    // owned.
    if (mutex.Lock() == kiv::NamedMutex::LockOutcome::kFailed) return kHolderNoObject;
    ::SetEvent(held.get());
    const bool released = ::WaitForSingleObject(release.get(), kReleaseTimeoutMs) == WAIT_OBJECT_0;
    mutex.Unlock();
    return released ? kHolderDone : kHolderNotReleased;
  }

  if (mode == "abandon" && argc == 4) {
    kiv::UniqueHandle held = OpenEvent(argv[3]);
    if (!held) return kHolderNoObject;
    if (mutex.Lock() == kiv::NamedMutex::LockOutcome::kFailed) return kHolderNoObject;
    ::SetEvent(held.get());
    return kHolderDone;  // still owning the mutex
  }

  return kHolderUsage;
}
