#include "session/client_session.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "config/fixed_names.h"
#include "format/object_names.h"
#include "kivclient.h"
#include "location/platform_location.h"
#include "session/platform_process.h"

namespace kiv {
namespace {

SessionTimings sessionTimings;

enum class ReadyWait { kReady, kTryOver };

// One try's wait for the ready event, in slices of at most sliceMs. started
// is the process this try started, or empty. The try is over early once no
// platform can become ready within it: the platform mutex is absent (never
// created, or closed by a platform that is leaving) and no process this try
// started still runs. A process that ended while the mutex exists lost to
// another instance, which is waited for.
ReadyWait WaitForReady(HANDLE readyEvent, UniqueHandle started, const wchar_t* platformMutexName, uint32_t waitMs,
                       uint32_t sliceMs) {
  const ULONGLONG deadline = ::GetTickCount64() + waitMs;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline > now ? deadline - now : 0, sliceMs));
    const HANDLE waited[] = {readyEvent, started.get()};
    const DWORD outcome = ::WaitForMultipleObjects(started ? 2 : 1, waited, FALSE, slice);
    if (outcome == WAIT_OBJECT_0) return ReadyWait::kReady;
    if (outcome == WAIT_OBJECT_0 + 1) {
      started.reset();
    } else if (outcome != WAIT_TIMEOUT) {
      return ReadyWait::kTryOver;
    }
    if (!started && !IsPlatformMutexPresent(platformMutexName)) return ReadyWait::kTryOver;
    if (::GetTickCount64() >= deadline) return ReadyWait::kTryOver;
  }
}

}  // namespace

const SessionTimings& GetSessionTimings() { return sessionTimings; }
void SetSessionTimingsForTesting(const SessionTimings& timings) { sessionTimings = timings; }

namespace {

// Written under the guard with release, read by the calls with acquire.
std::atomic<ClientSession*> sessionInstance{nullptr};
int32_t sessionRefCount = 0;

NamedMutex& SessionGuard() {
  static NamedMutex guard;
  return guard;
}

}  // namespace

ClientSession* CurrentSession() { return sessionInstance.load(std::memory_order_acquire); }

ClientSession::ClientSession() { Initialize(); }

bool ClientSession::Initialize() {
  if (channel_) return true;

  const std::wstring presenceName = MakePresenceMutexName(::GetCurrentProcessId());
  presenceMutex_.reset(::CreateMutexW(nullptr, FALSE, presenceName.c_str()));
  if (!presenceMutex_) return false;

  PreparePlatformPath();
  // Without a platform there is nothing to name: objects named after the
  // empty path would be shared by every library on the machine that found
  // none, one call lock for unrelated applications.
  if (platformPath_.empty()) {
    withoutPlatform_ = true;
    return false;
  }

  const std::wstring callLockName = MakeCallLockName(platformPath_);
  callLock_.emplace(NamedMutex::CREATE, callLockName.c_str());
  if (callLock_->handle() == nullptr) {
    callLock_.reset();
    return false;
  }

  channel_ = CallChannel::Open(platformPath_);
  return channel_.has_value();
}

void ClientSession::PreparePlatformPath() {
  // Whatever the decision leaves names every object, also a path that does
  // not exist (its start then fails at once); only an empty one names none.
  DecidePlatformPath(platformPath_);
  platformMutexName_ = MakePlatformMutexName(platformPath_);
}

// The answer slice is read at every exchange, so the test hook applies to a
// session that already exists.
ExchangeTerms ClientSession::Terms() {
  return ExchangeTerms{*callLock_, platformMutexName_.c_str(), GetSessionTimings().answerSliceMs};
}

uint32_t ClientSession::Connect() {
  if (withoutPlatform_) return static_cast<uint32_t>(CLIENT_E_PLATFORM_NOT_READY);
  if (!channel_) return static_cast<uint32_t>(CLIENT_E_NOT_INITIALIZED);

  // Held across the start-and-wait loop and command 0, so no exchange with
  // this platform, from any client process, runs before it is ready; command
  // 0 runs under this hold.
  NamedMutexLock hold(*callLock_);
  if (!hold.acquired()) return static_cast<uint32_t>(CLIENT_E_CALL_FAILED);
  if (hold.acquiredAbandoned()) DropAbandonedAnswer(*channel_, Terms());

  UniqueHandle readyEvent = CreateReadyEvent(platformPath_);
  if (!readyEvent) return static_cast<uint32_t>(CLIENT_E_READY_EVENT);

  const SessionTimings timings = GetSessionTimings();
  bool ready = false;
  for (uint32_t tries = 0; tries < timings.readyTries; ++tries) {
    // A platform that holds its mutex but is not yet ready is waited for,
    // never started a second time.
    UniqueHandle started;
    if (!IsPlatformMutexPresent(platformMutexName_.c_str())) {
      // A request signalled for a platform that has gone (by a client that
      // ended while waiting) would reach the new one as if just sent, and its
      // answer would land in the middle of command 0.
      ::ResetEvent(channel_->RequestEvent());
      started = StartPlatformProcess(platformPath_, kPlatformStartParameter, 0);
      // Nothing was started, so nothing can become ready in this try.
      if (!started) continue;
    }
    if (WaitForReady(readyEvent.get(), std::move(started), platformMutexName_.c_str(), timings.readyWaitMs,
                     timings.answerSliceMs) == ReadyWait::kReady) {
      ready = true;
      break;
    }
  }
  readyEvent.reset();
  if (!ready) return static_cast<uint32_t>(CLIENT_E_PLATFORM_NOT_READY);

  int32_t processId = static_cast<int32_t>(::GetCurrentProcessId());
  int32_t threadId = static_cast<int32_t>(::GetCurrentThreadId());
  int32_t result = 0;
  int32_t sessionValue = 0;
  CallArgList inputs;
  inputs.Add(ARG_INT32, &processId);
  inputs.Add(ARG_INT32, &threadId);
  CallArgList outputs;
  outputs.Add(ARG_INT32, &result);
  outputs.Add(ARG_INT32, &sessionValue);
  // The session value is decoded last, so it arrives only with a complete
  // answer.
  if (!ExchangeUnderHeldLock(*channel_, Terms(), CMD_CONNECT, inputs, outputs))
    return static_cast<uint32_t>(CLIENT_E_CALL_FAILED);
  sessionValue_.store(sessionValue, std::memory_order_relaxed);
  return static_cast<uint32_t>(result);
}

bool ClientSession::Call(int32_t command, const CallArgList& inputs, const CallArgList& outputs) {
  if (!channel_) return false;
  return ExchangeCall(*channel_, Terms(), command, inputs, outputs);
}

bool ClientSession::IsPlatformAlive() {
  if (!channel_) return false;
  return IsPlatformAliveOn(*channel_, Terms());
}

ClientSession* AcquireSession() {
  NamedMutexLock hold(SessionGuard());
  // Without the guard nothing is counted. A guard that could not be created
  // fails every lock, so the release that balances this call changes
  // nothing either.
  if (!hold.acquired()) return nullptr;
  if (sessionRefCount++ == 0) sessionInstance.store(new ClientSession(), std::memory_order_release);
  return sessionInstance.load(std::memory_order_relaxed);
}

void ReleaseSession() {
  NamedMutexLock hold(SessionGuard());
  if (!hold.acquired()) return;
  if (sessionRefCount == 0) return;
  if (--sessionRefCount == 0) {
    // Unpublished first: a call that reads the pointer from now on fails
    // cleanly instead of reaching a session being destroyed.
    delete sessionInstance.exchange(nullptr, std::memory_order_acq_rel);
  }
}

}  // namespace kiv
