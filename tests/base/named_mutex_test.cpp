/*
 * Checks that NamedMutex excludes other threads and other processes, counts nested locks, reports
 * abandonment and opens existing mutexes with the rights it needs. Ownership is judged from
 * outside, by a second thread in HeldElsewhere or by a second process, since a thread that owns a
 * mutex can take it again. The cross-process tests create the mutex and events under names from
 * UniqueName, then start kiv_mutex_holder through MutexHolderProcess with those names as
 * arguments. Events and exit codes, not sleeps, keep the two sides in step.
 */
#include "base/named_mutex.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/module_path.h"
#include "base/mutex_holder/mutex_holder.h"
#include "base/path_helpers.h"
#include "base/unique_handle.h"

namespace kiv {
namespace {

using Outcome = NamedMutex::LockOutcome;

// Generous bounds for waits that must end; under Wine a process start costs
// far more than on Windows.
constexpr DWORD kMustHappenMs = 30000;

// Names unique to this test process: CTest runs tests in parallel.
std::wstring UniqueName(const wchar_t* role) {
  // Static, so two calls with the same role still differ: in process 1234 the names for mutex
  // could end in 1234-0 and 1234-1.
  static std::atomic<unsigned> counter{0};
  return std::wstring(L"kiv-test-") + role + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++);
}

// Narrows character by character, which loses nothing only for ASCII. Names from UniqueName
// qualify with ASCII roles, and without spaces they can stand unquoted on the holder's command
// line.
std::string AsciiOf(const std::wstring& name) { return std::string(name.begin(), name.end()); }

// True when some other thread owns the mutex: a fresh thread cannot take it
// without waiting. When the probe does get it, it gives it back.
bool HeldElsewhere(HANDLE mutex) {
  // Starts as a failure, so an outcome that was never stored cannot pass for an answer.
  DWORD outcome = WAIT_FAILED;
  // The wait needs a thread of its own: a Windows mutex lets its owner in again, so a wait in the
  // calling thread would succeed even while that thread holds it.
  std::thread probe([&] {
    outcome = ::WaitForSingleObject(mutex, 0);
    // An abandoned wait grants ownership too, so both outcomes need a release. The probe thereby
    // uses up the abandoned state, so a test that expects kAbandoned must call Lock before it
    // probes.
    if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ::ReleaseMutex(mutex);
  });
  // After the join the thread's write to outcome is visible here, so a plain variable is enough.
  probe.join();
  // A failed wait returns false below, the same as a free mutex; this expectation keeps the two
  // apart.
  EXPECT_NE(outcome, WAIT_FAILED) << "the probe could not wait on the handle";
  return outcome == WAIT_TIMEOUT;
}

// The event is auto-reset and starts unsignalled. A signal stays until one wait succeeds, and that
// wait uses it up.
UniqueHandle NewEvent(const std::wstring& name) {
  return UniqueHandle(::CreateEventW(nullptr, FALSE, FALSE, name.c_str()));
}

// kiv_mutex_holder runs from beside this test program.
class MutexHolderProcess {
 public:
  // A failed start is not reported here: process_ is left as constructed, so callers check
  // handle() before they rely on the process.
  explicit MutexHolderProcess(const std::string& arguments) {
    const std::string holderFile = KIV_MUTEX_HOLDER_FILE;
    const std::wstring holderPath =
        GetDirOfPath(GetModulePath(nullptr).c_str()) + std::wstring(holderFile.begin(), holderFile.end());
    // The program path is quoted because its folder may contain spaces.
    std::wstring commandLine = L"\"" + holderPath + L"\" " + std::wstring(arguments.begin(), arguments.end());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write to its command line, so it gets a mutable buffer and not a
    // constant. No handles are inherited; the child has to open the mutex and events by name.
    const BOOL started = ::CreateProcessW(holderPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                          nullptr, &startup, &info);
    if (started) {
      // Both returned handles belong to the caller. The thread handle goes to a local owner,
      // because only the process is waited on later.
      process_ = UniqueHandle(info.hProcess);
      UniqueHandle thread(info.hThread);
    }
  }

  HANDLE handle() const { return process_.get(); }

  // Waits for event unless the process ends first.
  bool Signals(HANDLE event) const {
    // The event comes first because the lowest signalled index is reported: a holder that set the
    // event and has already ended still counts as having signalled.
    const HANDLE either[] = {event, process_.get()};
    // Index 1 means that the process ended first; that, a timeout and a failed wait all give
    // false. Success uses up the signal of an auto-reset event.
    return ::WaitForMultipleObjects(2, either, FALSE, kMustHappenMs) == WAIT_OBJECT_0;
  }

  // The exit code, or -1 when the process does not end in time.
  int ExitCode() const {
    // The holder's own codes run from 0 to 4, so -1 cannot be mistaken for one. The code is read
    // only after the process has ended, when it is final.
    if (::WaitForSingleObject(process_.get(), kMustHappenMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return static_cast<int>(code);
  }

 private:
  // An open handle keeps the exit code readable after the process has ended. Destroying this
  // object neither waits for the process nor ends it.
  UniqueHandle process_;
};

TEST(NamedMutexTest, ObjectsOfOneNameExcludeEachOtherAcrossThreads) {
  const std::wstring name = UniqueName(L"mutex");
  NamedMutex first(NamedMutex::CREATE, name.c_str());
  NamedMutex second(NamedMutex::CREATE, name.c_str());
  ASSERT_NE(first.handle(), nullptr);
  ASSERT_NE(second.handle(), nullptr);

  // Both events are manual-reset: once set they stay set, so it does not matter whether the set or
  // the wait comes first.
  UniqueHandle secondHolds(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle secondMayRelease(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<bool> firstReleased{false};
  bool sawFirstReleased = false;

  // Asserted before the thread starts. A failed ASSERT returns from the test, and destroying a
  // std::thread that was not joined would end the program; from there to the join only EXPECT is
  // used.
  ASSERT_EQ(first.Lock(), Outcome::kAcquired);
  EXPECT_TRUE(HeldElsewhere(second.handle()));
  std::thread other([&] {
    NamedMutexLock hold(second);
    // Read while holding the mutex and written before secondHolds is set, so the main thread can
    // read the plain bool after its wait.
    sawFirstReleased = firstReleased.load();
    ::SetEvent(secondHolds.get());
    ::WaitForSingleObject(secondMayRelease.get(), kMustHappenMs);
  });
  // Must come before Unlock: the other thread may run as soon as the mutex is free, and a flag set
  // later could still read false although the exclusion worked.
  firstReleased = true;
  first.Unlock();

  EXPECT_EQ(::WaitForSingleObject(secondHolds.get(), kMustHappenMs), WAIT_OBJECT_0);
  EXPECT_TRUE(sawFirstReleased) << "the second object was locked while the first held the mutex";
  EXPECT_TRUE(HeldElsewhere(first.handle()));
  ::SetEvent(secondMayRelease.get());
  // The thread's lock object is gone once the thread has ended, so the last probe must find the
  // mutex free.
  other.join();
  EXPECT_FALSE(HeldElsewhere(first.handle()));
}

TEST(NamedMutexTest, ObjectsOfOneNameExcludeEachOtherAcrossProcesses) {
  const std::wstring name = UniqueName(L"mutex");
  const std::wstring heldName = UniqueName(L"held");
  const std::wstring releaseName = UniqueName(L"release");
  NamedMutex mutex(NamedMutex::CREATE, name.c_str());
  ASSERT_NE(mutex.handle(), nullptr);
  UniqueHandle held = NewEvent(heldName);
  UniqueHandle release = NewEvent(releaseName);
  ASSERT_TRUE(held && release);

  {
    // Scoped so that this lock is gone before the holder starts; otherwise the holder would wait
    // for the mutex and never set its event.
    NamedMutexLock hold(mutex);
    MutexHolderProcess probe("probe " + AsciiOf(name));
    ASSERT_TRUE(probe.handle());
    EXPECT_EQ(probe.ExitCode(), test::kHolderBusy) << "another process took the mutex this one holds";
  }

  MutexHolderProcess holder("hold " + AsciiOf(name) + " " + AsciiOf(heldName) + " " + AsciiOf(releaseName));
  ASSERT_TRUE(holder.handle());
  ASSERT_TRUE(holder.Signals(held.get())) << "holder exit code " << holder.ExitCode();
  EXPECT_TRUE(HeldElsewhere(mutex.handle()));
  ::SetEvent(release.get());
  // The holder may still own the mutex here, so Lock may have to wait. The outcome kAcquired, not
  // kAbandoned, shows that the holder unlocked before it ended.
  ASSERT_EQ(mutex.Lock(), Outcome::kAcquired);
  EXPECT_EQ(holder.ExitCode(), test::kHolderDone);
  EXPECT_TRUE(HeldElsewhere(mutex.handle())) << "Lock returned without owning the mutex";
  mutex.Unlock();

  MutexHolderProcess probe("probe " + AsciiOf(name));
  EXPECT_EQ(probe.ExitCode(), test::kHolderDone) << "the mutex stayed held after Unlock";
}

// A Windows mutex counts its owner's locks: two Locks make two, the first Unlock leaves one and
// the mutex held, the second frees it.
TEST(NamedMutexTest, OwnerThreadLocksAgainAndNeedsAsManyUnlocks) {
  const std::wstring name = UniqueName(L"mutex");
  NamedMutex mutex(NamedMutex::CREATE, name.c_str());
  ASSERT_NE(mutex.handle(), nullptr);

  ASSERT_EQ(mutex.Lock(), Outcome::kAcquired);
  ASSERT_EQ(mutex.Lock(), Outcome::kAcquired);
  EXPECT_TRUE(HeldElsewhere(mutex.handle()));
  mutex.Unlock();
  EXPECT_TRUE(HeldElsewhere(mutex.handle())) << "one Unlock released two Locks";
  mutex.Unlock();
  EXPECT_FALSE(HeldElsewhere(mutex.handle())) << "another thread could not acquire the released mutex";
}

TEST(NamedMutexTest, MutexAbandonedByItsThreadIsGrantedToTheNextLock) {
  const std::wstring name = UniqueName(L"mutex");
  NamedMutex holderSide(NamedMutex::CREATE, name.c_str());
  NamedMutex nextSide(NamedMutex::CREATE, name.c_str());
  ASSERT_NE(nextSide.handle(), nullptr);

  Outcome ownerOutcome = Outcome::kFailed;
  std::thread owner([&] { ownerOutcome = holderSide.Lock(); });
  // The thread ends without Unlock, and it is that end which abandons the mutex.
  owner.join();
  ASSERT_EQ(ownerOutcome, Outcome::kAcquired);

  // kAbandoned still means ownership, so an Unlock is due as after kAcquired.
  EXPECT_EQ(nextSide.Lock(), Outcome::kAbandoned);
  EXPECT_TRUE(HeldElsewhere(nextSide.handle())) << "Lock returned without owning the abandoned mutex";
  nextSide.Unlock();
  EXPECT_FALSE(HeldElsewhere(nextSide.handle()));
}

TEST(NamedMutexTest, MutexAbandonedByItsProcessIsGrantedToTheNextLock) {
  const std::wstring name = UniqueName(L"mutex");
  const std::wstring heldName = UniqueName(L"held");
  // Created first, so that the mutex outlives the holder process.
  NamedMutex mutex(NamedMutex::CREATE, name.c_str());
  ASSERT_NE(mutex.handle(), nullptr);
  UniqueHandle held = NewEvent(heldName);
  ASSERT_TRUE(held);

  MutexHolderProcess holder("abandon " + AsciiOf(name) + " " + AsciiOf(heldName));
  ASSERT_TRUE(holder.handle());
  ASSERT_EQ(holder.ExitCode(), test::kHolderDone);
  // No waiting is needed: the holder has ended, so it either set the event before or never will.
  ASSERT_EQ(::WaitForSingleObject(held.get(), 0), WAIT_OBJECT_0) << "the holder never locked the mutex";

  EXPECT_EQ(mutex.Lock(), Outcome::kAbandoned);
  EXPECT_TRUE(HeldElsewhere(mutex.handle())) << "Lock returned without owning the abandoned mutex";
  mutex.Unlock();
  EXPECT_FALSE(HeldElsewhere(mutex.handle()));
}

// The access the handle was granted, as the kernel reports it; 0 when it
// cannot be asked.
ACCESS_MASK GrantedAccess(HANDLE handle) {
  // Matches the record NtQueryObject fills for information class 0: fourteen 4-byte fields, 56
  // bytes. The reserved tail is never read but must stay, because the size is passed along.
  struct ObjectBasicInformation {
    ULONG attributes;
    ACCESS_MASK grantedAccess;
    ULONG handleCount;
    ULONG pointerCount;
    ULONG reserved[10];
  };
  using NtQueryObjectFn = LONG(NTAPI*)(HANDLE, int infoClass, void*, ULONG, ULONG*);
  // Looked up once. ntdll is mapped into every Windows process, so there is no module to load or
  // free. The step through void* keeps compilers from warning about the function cast.
  static const auto query = reinterpret_cast<NtQueryObjectFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  ObjectBasicInformation info{};
  // A negative NTSTATUS is a failure.
  if (query == nullptr || query(handle, 0, &info, sizeof info, nullptr) < 0) return 0;
  return info.grantedAccess;
}

// Windows refuses ReleaseMutex on a handle without MUTEX_MODIFY_STATE (Wine
// lets it pass, so the lock and unlock below cannot show it): the opened
// handle must carry exactly what Lock and Unlock need.
TEST(NamedMutexTest, OpenedMutexCarriesTheRightsToWaitAndRelease) {
  const std::wstring name = UniqueName(L"mutex");
  NamedMutex created(NamedMutex::CREATE, name.c_str());
  NamedMutex opened(NamedMutex::OPEN_ONLY, name.c_str());
  ASSERT_NE(opened.handle(), nullptr);
  // Shows that the query works at all, so that a 0 below would speak about the opened handle.
  ASSERT_NE(GrantedAccess(created.handle()), 0u) << "the kernel reports no granted access";
  // Compared for equality, so surplus rights fail the test just as missing ones do.
  EXPECT_EQ(GrantedAccess(opened.handle()), static_cast<ACCESS_MASK>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
}

TEST(NamedMutexTest, OpenOnlyFindsExistingMutexesOnly) {
  const std::wstring name = UniqueName(L"mutex");
  // Must come before the CREATE below, while the name is still unknown to the system.
  NamedMutex unknown(NamedMutex::OPEN_ONLY, name.c_str());
  EXPECT_EQ(unknown.handle(), nullptr);
  // Without a handle there is nothing to hold: the lock fails at once, and
  // the guarded code must not run.
  EXPECT_EQ(unknown.Lock(), Outcome::kFailed);
  {
    NamedMutexLock hold(unknown);
    EXPECT_EQ(hold.outcome(), Outcome::kFailed);
    EXPECT_FALSE(hold.acquired());
    EXPECT_FALSE(hold.acquiredAbandoned());
  }

  NamedMutex created(NamedMutex::CREATE, name.c_str());
  NamedMutex opened(NamedMutex::OPEN_ONLY, name.c_str());
  ASSERT_NE(opened.handle(), nullptr);
  {
    NamedMutexLock hold(created);
    EXPECT_TRUE(hold.acquired());
    EXPECT_TRUE(HeldElsewhere(opened.handle()));
  }
  // The opened handle may lock and unlock it too.
  {
    NamedMutexLock hold(opened);
    EXPECT_EQ(hold.outcome(), Outcome::kAcquired);
    EXPECT_TRUE(HeldElsewhere(created.handle()));
  }
  EXPECT_FALSE(HeldElsewhere(created.handle())) << "the opened handle could not release the mutex";
}

// A mutex of that name that is no mutex cannot be created or locked; an
// owner that relied on it would run without exclusion.
TEST(NamedMutexTest, NameTakenByAnotherKindOfObjectGivesAHoldThatFails) {
  const std::wstring name = UniqueName(L"taken");
  // Named events and mutexes share one namespace, so while this event lives the name can be
  // neither created nor opened as a mutex.
  UniqueHandle squatter = NewEvent(name);
  ASSERT_TRUE(squatter);
  for (NamedMutex::Mode mode : {NamedMutex::CREATE, NamedMutex::OPEN_ONLY}) {
    SCOPED_TRACE(mode == NamedMutex::CREATE ? "create" : "open only");
    NamedMutex mutex(mode, name.c_str());
    EXPECT_EQ(mutex.handle(), nullptr);
    NamedMutexLock hold(mutex);
    EXPECT_FALSE(hold.acquired());
  }
}

// Without a name every object is a mutex of its own.
TEST(NamedMutexTest, UnnamedMutexesAreIndependent) {
  struct Case {
    const char* name;
    NamedMutex::Mode mode;
    const wchar_t* mutexName;
  };
  // With no name there is nothing to open, so the open-only rows too must yield a new mutex.
  const Case cases[] = {
      {"create, null name", NamedMutex::CREATE, nullptr},
      {"create, empty name", NamedMutex::CREATE, L""},
      {"open only, null name", NamedMutex::OPEN_ONLY, nullptr},
      {"open only, empty name", NamedMutex::OPEN_ONLY, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NamedMutex first(c.mode, c.mutexName);
    NamedMutex second(c.mode, c.mutexName);
    ASSERT_NE(first.handle(), nullptr);
    ASSERT_NE(second.handle(), nullptr);
    EXPECT_FALSE(HeldElsewhere(first.handle())) << "a new mutex is not owned";
    // Declared after both mutexes and therefore destroyed first, while the handle it has to
    // release is still there.
    NamedMutexLock hold(first);
    EXPECT_TRUE(HeldElsewhere(first.handle()));
    EXPECT_FALSE(HeldElsewhere(second.handle()));
  }

  NamedMutex first;
  NamedMutex second;
  ASSERT_NE(first.handle(), nullptr);
  EXPECT_FALSE(HeldElsewhere(first.handle())) << "default construction: a new mutex is not owned";
  NamedMutexLock hold(first);
  EXPECT_TRUE(HeldElsewhere(first.handle()));
  EXPECT_FALSE(HeldElsewhere(second.handle())) << "default construction";
}

}  // namespace
}  // namespace kiv
