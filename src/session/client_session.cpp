#include "session/client_session.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "config/fixed_names.h"
#include "format/object_names.h"
#include "kivclient.h"
#include "location/object_names_report.h"
#include "location/platform_location.h"
#include "session/platform_process.h"

namespace kiv {
namespace {

SessionTimings sessionTimings;

// kReady, or why the try is over.
enum class ReadyWait { kReady, kTimedOut, kNoPlatform, kWaitFailed };
const char* const kReadyWaitNames[] = {"ready", "timeout", "no-platform", "wait-failed"};

// Indexed by ExchangeResult without kLockWasAbandoned.
const char* const kExchangeReasons[] = {"answered",        "lock-not-taken",   "inputs-too-large", "platform-gone",
                                        "negative-status", "answer-too-large", "answer-too-short"};
// Indexed by AbandonedExchange.
const char* const kSettledNames[] = {"withdrawn", "no-platform", "answer-dropped", "platform-gone", "nothing-came"};

// The exit code of a platform process the library ended because it never
// created its mutex within its try.
constexpr UINT kEndedNotReadyExitCode = ERROR_TIMEOUT;

// One try's wait for the ready event, in slices of at most sliceMs. started
// is the process this try started, or empty; it is emptied once the process
// has ended. The try is over early once no
// platform can become ready within it: the platform mutex is absent (never
// created, or closed by a platform that is leaving) and no process this try
// started still runs. A process that ended while the mutex exists lost to
// another instance, which is waited for.
ReadyWait WaitForReady(HANDLE readyEvent, UniqueHandle& started, const wchar_t* platformMutexName, uint32_t waitMs,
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
      return ReadyWait::kWaitFailed;
    }
    if (!started && !IsPlatformMutexPresent(platformMutexName)) return ReadyWait::kNoPlatform;
    if (::GetTickCount64() >= deadline) return ReadyWait::kTimedOut;
  }
}

}  // namespace

const SessionTimings& GetSessionTimings() { return sessionTimings; }
void SetSessionTimingsForTesting(const SessionTimings& timings) { sessionTimings = timings; }

namespace {

// Written under the guard with release, read by the calls with acquire.
std::atomic<ClientSession*> sessionInstance{nullptr};
int32_t sessionRefCount = 0;

// Made when the library loads, so no first call races to make it: a
// function-local static would pull the runtime's whole guard machinery into
// the DLL for this one object.
NamedMutex sessionGuard;

}  // namespace

ClientSession* CurrentSession() { return sessionInstance.load(std::memory_order_acquire); }

ClientSession::ClientSession() {
  trace_.OpenFromEnvironment(kClientTraceVariable);
  Initialize();
}

ClientSession::~ClientSession() { trace_.Line("session destroyed"); }

bool ClientSession::NotBuilt(const char* reason) {
  state_.store(State::kNotBuilt, std::memory_order_release);
  trace_.Line("session not-built reason=%s error=%e", reason, static_cast<uint32_t>(::GetLastError()));
  return false;
}

bool ClientSession::Initialize() {
  if (!presenceMutex_) {
    const std::wstring presenceName = MakePresenceMutexName(::GetCurrentProcessId());
    presenceMutex_.reset(::CreateMutexW(nullptr, FALSE, presenceName.c_str()));
    if (!presenceMutex_) return NotBuilt("presence-mutex");
  }

  PreparePlatformPath();
  // Without a platform there is nothing to name: objects named after the
  // empty path would be shared by every library on the machine that found
  // none, one call lock for unrelated applications.
  if (platformPath_.empty()) {
    state_.store(State::kWithoutPlatform, std::memory_order_release);
    trace_.Line("session not-built reason=no-platform-path");
    return false;
  }

  const std::wstring callLockName = MakeCallLockName(platformPath_);
  callLock_.emplace(NamedMutex::CREATE, callLockName.c_str());
  if (callLock_->handle() == nullptr) {
    callLock_.reset();
    return NotBuilt("call-lock");
  }

  channel_ = CallChannel::Open(platformPath_);
  if (!channel_) return NotBuilt("call-area");
  trace_.Line("session built");
  // Published last: a call on another thread that sees kBuilt sees the
  // whole channel, and one that does not touches nothing of it.
  state_.store(State::kBuilt, std::memory_order_release);
  return true;
}

bool ClientSession::DecideAgainWithoutPlatform() {
  if (state_.load(std::memory_order_acquire) != State::kWithoutPlatform) return false;
  return Initialize();
}

void ClientSession::PreparePlatformPath() {
  // Whatever the decision leaves names every object, also a path that does
  // not exist (its start then fails at once); only an empty one names none.
  std::wstring report;
  DecidePlatformPath(platformPath_, trace_.IsOn() ? &report : nullptr);
  if (trace_.IsOn()) TraceDecision(report);
  platformMutexName_ = MakePlatformMutexName(platformPath_);
}

void ClientSession::TraceDecision(std::wstring& report) const {
  trace_.Lines("decision ", report);
  if (platformPath_.empty()) return;
  report.clear();
  AppendObjectNames(platformPath_, report);
  trace_.Lines("names ", report);
}

bool ClientSession::TraceExchange(int32_t command, ExchangeResult result, AbandonedExchange settled) const {
  const ExchangeResult reason = WithoutAbandonedLock(result);
  if (LockWasAbandoned(result))
    trace_.Line("lock abandoned command=%d settled=%s", command, kSettledNames[static_cast<int>(settled)]);
  if (reason != ExchangeResult::kAnswered)
    trace_.Line("call command=%d failed reason=%s", command, kExchangeReasons[static_cast<int>(reason)]);
  return reason == ExchangeResult::kAnswered;
}

// The answer slice is read at every exchange, so the test hook applies to a
// session that already exists. Inline: its callers are all in this file.
inline ExchangeTerms ClientSession::Terms() {
  return ExchangeTerms{*callLock_, platformMutexName_.c_str(), GetSessionTimings().answerSliceMs};
}

bool ClientSession::AwaitReadyPlatform(HANDLE readyEvent, const SessionTimings& timings, uint32_t& tries) {
  while (tries < timings.readyTries) {
    ++tries;
    // A platform that holds its mutex but is not yet ready is waited for,
    // never started a second time.
    UniqueHandle started;
    const bool present = IsPlatformMutexPresent(platformMutexName_.c_str());
    trace_.Line("connect try=%u of=%u platform-mutex=%s", tries, timings.readyTries, present ? "present" : "absent");
    if (!present) {
      // A request signalled for a platform that has gone (by a client that
      // ended while waiting) would reach the new one as if just sent, and its
      // answer would land in the middle of command 0.
      ::ResetEvent(channel_->RequestEvent());
      // A platform that died after it was ready left the event set, and this
      // connect holds it open; seen set, the successor would be sent command
      // 0 before it exists.
      ::ResetEvent(readyEvent);
      started = StartPlatformProcess(platformPath_, kPlatformStartParameter, 0);
      if (trace_.IsOn()) {
        const uint32_t outcome = started ? ::GetProcessId(started.get()) : ::GetLastError();
        const std::wstring commandLine = PlatformCommandLine(platformPath_, kPlatformStartParameter);
        trace_.Line(started ? "start path=%q command-line=%q result=started process-id=%u"
                            : "start path=%q command-line=%q result=failed error=%e",
                    &platformPath_, &commandLine, outcome);
      }
      // Nothing was started, so nothing can become ready in this try.
      if (!started) continue;
    }
    const ULONGLONG waitStart = ::GetTickCount64();
    const ReadyWait waited = WaitForReady(readyEvent, started, platformMutexName_.c_str(), timings.readyWaitMs,
                                          timings.answerSliceMs);
    trace_.Line("ready result=%s ms=%u", kReadyWaitNames[static_cast<int>(waited)],
                static_cast<uint32_t>(::GetTickCount64() - waitStart));
    if (waited == ReadyWait::kReady) return true;
    // Still running after its whole wait without the platform mutex, the
    // process this try started never came up and never will serve; one that
    // holds the mutex, or any other's, is left alone.
    if (started && !IsPlatformMutexPresent(platformMutexName_.c_str())) {
      const uint32_t processId = ::GetProcessId(started.get());
      const bool ended = ::TerminateProcess(started.get(), kEndedNotReadyExitCode) != FALSE &&
                         ::WaitForSingleObject(started.get(), timings.answerSliceMs) == WAIT_OBJECT_0;
      trace_.Line("start ended process-id=%u result=%s", processId, ended ? "ended" : "still-running");
    }
  }
  return false;
}

uint32_t ClientSession::Connect() {
  const State state = state_.load(std::memory_order_acquire);
  if (state == State::kWithoutPlatform) return static_cast<uint32_t>(CLIENT_E_PLATFORM_NOT_READY);
  if (state != State::kBuilt) return static_cast<uint32_t>(CLIENT_E_NOT_INITIALIZED);

  // Held across the start-and-wait loop and command 0, so no exchange with
  // this platform, from any client process, runs before it is ready; command
  // 0 runs under this hold.
  NamedMutexLock hold(*callLock_);
  if (!hold.acquired()) {
    TraceExchange(CMD_CONNECT, ExchangeResult::kLockNotTaken);
    return static_cast<uint32_t>(CLIENT_E_CALL_FAILED);
  }
  if (hold.acquiredAbandoned())
    TraceExchange(CMD_CONNECT, ExchangeResult::kLockWasAbandoned, SettleAbandonedExchange(*channel_, Terms()));

  UniqueHandle readyEvent = CreateReadyEvent(platformPath_);
  if (!readyEvent) {
    trace_.Line("connect failed reason=ready-event error=%e", static_cast<uint32_t>(::GetLastError()));
    return static_cast<uint32_t>(CLIENT_E_READY_EVENT);
  }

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

  const SessionTimings timings = GetSessionTimings();
  uint32_t tries = 0;
  bool startedAgain = false;
  for (;;) {
    if (!AwaitReadyPlatform(readyEvent.get(), timings, tries)) {
      trace_.Line("connect failed reason=not-ready");
      return static_cast<uint32_t>(CLIENT_E_PLATFORM_NOT_READY);
    }
    // The session value is decoded last, so it arrives only with a complete
    // answer.
    const ExchangeResult sent = ExchangeUnderHeldLock(*channel_, Terms(), CMD_CONNECT, inputs, outputs);
    // A platform that went away with command 0 is started again, once, in
    // the next of the connect's tries; a platform that refused it is not.
    if (sent == ExchangeResult::kPlatformGone && !startedAgain && tries < timings.readyTries) {
      startedAgain = true;
      TraceExchange(CMD_CONNECT, sent);
      continue;
    }
    if (!TraceExchange(CMD_CONNECT, sent)) return static_cast<uint32_t>(CLIENT_E_CALL_FAILED);
    sessionValue_.store(sessionValue, std::memory_order_relaxed);
    trace_.Line("call command=0 result=%x session-value=%d", static_cast<uint32_t>(result), sessionValue);
    return static_cast<uint32_t>(result);
  }
}

bool ClientSession::Call(int32_t command, const CallArgList& inputs, const CallArgList& outputs) {
  if (state_.load(std::memory_order_acquire) != State::kBuilt) return false;
  AbandonedExchange settled = AbandonedExchange::kNothingCame;
  const ExchangeResult result = ExchangeCall(*channel_, Terms(), command, inputs, outputs, settled);
  // The one test a succeeding call pays for its trace.
  if (result == ExchangeResult::kAnswered) return true;
  return TraceExchange(command, result, settled);
}

bool ClientSession::IsPlatformAlive() {
  if (state_.load(std::memory_order_acquire) != State::kBuilt) return false;
  return IsPlatformAliveOn(*channel_, Terms());
}

ClientSession* AcquireSession() {
  NamedMutexLock hold(sessionGuard);
  // Without the guard nothing is counted. A guard that could not be created
  // fails every lock, so the release that balances this call changes
  // nothing either.
  if (!hold.acquired()) return nullptr;
  if (sessionRefCount++ == 0) {
    sessionInstance.store(new ClientSession(), std::memory_order_release);
  } else if (ClientSession* kept = sessionInstance.load(std::memory_order_relaxed)) {
    // A platform installed since the last ClientInit is found now, without
    // the application dropping its reference.
    kept->DecideAgainWithoutPlatform();
  }
  return sessionInstance.load(std::memory_order_relaxed);
}

void ReleaseSession() {
  NamedMutexLock hold(sessionGuard);
  if (!hold.acquired()) return;
  if (sessionRefCount == 0) return;
  if (--sessionRefCount == 0) {
    // Unpublished first: a call that reads the pointer from now on fails
    // cleanly instead of reaching a session being destroyed.
    delete sessionInstance.exchange(nullptr, std::memory_order_acq_rel);
  }
}

}  // namespace kiv
