#include "session/client_session.h"

#include "format/object_names.h"
#include "config/fixed_names.h"
#include "location/platform_location.h"
#include "kivclient.h"
#include "channel/channel_objects.h"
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

ClientSession::~ClientSession() { Close(); }

bool ClientSession::Initialize() {
  if (initialized) return true;

  const std::wstring presenceName = MakePresenceMutexName(::GetCurrentProcessId());
  hPresenceMutex.reset(::CreateMutexW(nullptr, FALSE, presenceName.c_str()));
  if (!hPresenceMutex) return false;

  PreparePlatformPath();

  const std::wstring callLockName = MakeCallLockName(platformPath);
  callLock = std::make_unique<NamedMutex>(NamedMutex::CREATE, callLockName.c_str());
  if (callLock->handle() == nullptr) {
    callLock.reset();
    return false;
  }

  hRequestEvent = CreateRequestEvent(platformPath);
  if (!hRequestEvent) return false;
  hResponseEvent = CreateResponseEvent(platformPath);
  if (!hResponseEvent) return false;
  callAreaView = CreateCallArea(platformPath, hCallAreaMapping);
  if (!callAreaView) return false;

  CallChannel fields;
  AttachCallArea(fields, callAreaView.get());
  pCommandStatus = fields.commandStatus;
  pDataSize = fields.dataSize;
  pData = fields.data;
  dataCapacity = static_cast<int32_t>(CALL_DATA_CAPACITY);

  initialized = true;
  return true;
}

void ClientSession::PreparePlatformPath() {
  // Whatever the decision leaves, even an empty path, names every object.
  DecidePlatformPath(platformPath);
  platformMutexName = MakePlatformMutexName(platformPath);
}

CallChannel ClientSession::Channel() const {
  CallChannel channel;
  channel.callLock = callLock.get();
  channel.requestEvent = hRequestEvent.get();
  channel.responseEvent = hResponseEvent.get();
  channel.commandStatus = pCommandStatus;
  channel.dataSize = pDataSize;
  channel.data = pData;
  channel.dataCapacity = static_cast<uint32_t>(dataCapacity);
  channel.platformMutexName = platformMutexName.c_str();
  channel.answerSliceMs = GetSessionTimings().answerSliceMs;
  return channel;
}

uint32_t ClientSession::Connect() {
  if (!initialized) return static_cast<uint32_t>(CLIENT_E_NOT_INITIALIZED);

  // Held across the start-and-wait loop and command 0, so no exchange with
  // this platform, from any client process, runs before it is ready; Call
  // takes the lock once more, which the owning thread may.
  NamedMutexLock hold(*callLock);
  if (hold.acquiredAbandoned()) DropAbandonedAnswer(Channel());

  UniqueHandle readyEvent = CreateReadyEvent(platformPath);
  if (!readyEvent) return static_cast<uint32_t>(CLIENT_E_READY_EVENT);

  const SessionTimings timings = GetSessionTimings();
  bool ready = false;
  for (uint32_t tries = 0; tries < timings.readyTries; ++tries) {
    // A platform that holds its mutex but is not yet ready is waited for,
    // never started a second time.
    if (!IsPlatformMutexPresent(platformMutexName.c_str())) {
      // A request signalled for a platform that has gone (by a client that
      // ended while waiting) would reach the new one as if just sent, and its
      // answer would land in the middle of command 0.
      ::ResetEvent(hRequestEvent.get());
      StartPlatformProcess(platformPath, kPlatformStartParameter, 0);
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
  outputs.Add(ARG_INT32, &sessionValue);
  if (!Call(CMD_CONNECT, inputs, outputs)) return static_cast<uint32_t>(CLIENT_E_CALL_FAILED);
  return static_cast<uint32_t>(result);
}

bool ClientSession::Call(int32_t command, const CallArgList& inputs, const CallArgList& outputs) {
  if (!initialized) return false;
  return ExchangeCall(Channel(), command, inputs, outputs);
}

bool ClientSession::IsPlatformAlive() {
  if (!initialized) return false;
  return IsPlatformAliveOn(Channel());
}

void ClientSession::Close() {
  callAreaView.reset();
  pCommandStatus = nullptr;
  pDataSize = nullptr;
  pData = nullptr;
  hCallAreaMapping.reset();
  hResponseEvent.reset();
  hRequestEvent.reset();
  callLock.reset();
  hPresenceMutex.reset();
  initialized = false;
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
