#include "session/client_session.h"

#include "format/object_names.h"
#include "config/fixed_names.h"
#include "location/platform_location.h"
#include "kivclient.h"
#include "session/platform_process.h"

namespace kiv {
namespace {

SessionTimings sessionTimings;

}  // namespace

const SessionTimings& GetSessionTimings() { return sessionTimings; }
void SetSessionTimingsForTesting(const SessionTimings& timings) { sessionTimings = timings; }

ClientSession* sessionInstance = nullptr;
int32_t sessionRefCount = 0;

NamedMutex& SessionGuard() {
  static NamedMutex guard;
  return guard;
}

ClientSession::ClientSession() { Initialize(); }

bool ClientSession::Initialize() {
  if (channel_) return true;

  const std::wstring presenceName = MakePresenceMutexName(::GetCurrentProcessId());
  presenceMutex_.reset(::CreateMutexW(nullptr, FALSE, presenceName.c_str()));
  if (!presenceMutex_) return false;

  PreparePlatformPath();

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
  // Whatever the decision leaves, even an empty path, names every object.
  DecidePlatformPath(platformPath_);
  platformMutexName_ = MakePlatformMutexName(platformPath_);
}

// The answer slice is read at every exchange, so the test hook applies to a
// session that already exists.
ExchangeTerms ClientSession::Terms() {
  return ExchangeTerms{*callLock_, platformMutexName_.c_str(), GetSessionTimings().answerSliceMs};
}

uint32_t ClientSession::Connect() {
  if (!channel_) return static_cast<uint32_t>(CLIENT_E_NOT_INITIALIZED);

  // Held across the start-and-wait loop and command 0, so no exchange with
  // this platform, from any client process, runs before it is ready; Call
  // takes the lock once more, which the owning thread may.
  NamedMutexLock hold(*callLock_);
  if (hold.acquiredAbandoned()) DropAbandonedAnswer(*channel_, Terms());

  UniqueHandle readyEvent = CreateReadyEvent(platformPath_);
  if (!readyEvent) return static_cast<uint32_t>(CLIENT_E_READY_EVENT);

  const SessionTimings timings = GetSessionTimings();
  bool ready = false;
  for (uint32_t tries = 0; tries < timings.readyTries; ++tries) {
    // A platform that holds its mutex but is not yet ready is waited for,
    // never started a second time.
    if (!IsPlatformMutexPresent(platformMutexName_.c_str())) {
      // A request signalled for a platform that has gone (by a client that
      // ended while waiting) would reach the new one as if just sent, and its
      // answer would land in the middle of command 0.
      ::ResetEvent(channel_->RequestEvent());
      StartPlatformProcess(platformPath_, kPlatformStartParameter, 0);
    }
    if (::WaitForSingleObject(readyEvent.get(), timings.readyWaitMs) == WAIT_OBJECT_0) {
      ready = true;
      break;
    }
  }
  readyEvent.reset();
  if (!ready) return static_cast<uint32_t>(CLIENT_E_PLATFORM_NOT_READY);

  int32_t processId = static_cast<int32_t>(::GetCurrentProcessId());
  int32_t threadId = static_cast<int32_t>(::GetCurrentThreadId());
  int32_t result = 0;
  CallArgList inputs;
  inputs.Add(ARG_INT32, &processId);
  inputs.Add(ARG_INT32, &threadId);
  CallArgList outputs;
  outputs.Add(ARG_INT32, &result);
  outputs.Add(ARG_INT32, &sessionValue_);
  if (!Call(CMD_CONNECT, inputs, outputs)) return static_cast<uint32_t>(CLIENT_E_CALL_FAILED);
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

void AcquireSession() {
  NamedMutexLock hold(SessionGuard());
  if (sessionInstance == nullptr) {
    sessionInstance = new ClientSession();
    sessionRefCount = 1;
  } else {
    ++sessionRefCount;
  }
}

void ReleaseSession() {
  NamedMutexLock hold(SessionGuard());
  --sessionRefCount;
  if (sessionRefCount == 0) {
    delete sessionInstance;
    sessionInstance = nullptr;
  }
}

}  // namespace kiv
