#include "config/installation_lock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/unique_handle.h"
#include "config/fixed_names.h"

namespace kiv {
namespace {

// True when a fresh thread cannot take the installation mutex without
// waiting; when it does get it, it gives it back.
bool HeldElsewhere() {
  DWORD outcome = WAIT_FAILED;
  std::thread probe([&] {
    UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, GetRegMutexName().c_str()));
    if (!mutex) return;
    outcome = ::WaitForSingleObject(mutex.get(), 0);
    if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ::ReleaseMutex(mutex.get());
  });
  probe.join();
  return outcome == WAIT_TIMEOUT;
}

// The tool holds the lock while the selection it calls takes it again on
// the same thread, so a second hold on the owning thread must not wait.
TEST(InstallationLockTest, HoldsTheMachinesMutexAndLetsItsThreadInAgain) {
  InstallationLock outer;
  ASSERT_TRUE(outer.held());
  EXPECT_TRUE(HeldElsewhere());
  {
    InstallationLock inner;
    EXPECT_TRUE(inner.held());
  }
  EXPECT_TRUE(HeldElsewhere()) << "the inner hold released the outer one";
}

// Another kind of object under the mutex's name: nothing can be held, and
// the holder learns it instead of working on the history unguarded. (The
// name is the machine's: this test runs alone.)
TEST(InstallationLockTest, NameTakenByAnotherKindOfObjectHoldsNothing) {
  UniqueHandle squatter(::CreateEventW(nullptr, TRUE, FALSE, GetRegMutexName().c_str()));
  ASSERT_TRUE(squatter) << "the installation mutex exists: another holder runs";
  InstallationLock installation;
  EXPECT_FALSE(installation.exists());
  EXPECT_FALSE(installation.held());
  squatter.reset();

  InstallationLock again;
  EXPECT_TRUE(again.held()) << "once the name is free";
}

}  // namespace
}  // namespace kiv
