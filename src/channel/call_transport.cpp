#include "channel/call_transport.h"

#include "base/unique_handle.h"

namespace kiv {

void AttachCallArea(CallChannel& channel, void* callArea) {
  auto* base = static_cast<uint8_t*>(callArea);
  channel.commandStatus = reinterpret_cast<volatile int32_t*>(base + CALL_COMMAND_STATUS_OFFSET);
  channel.dataSize = reinterpret_cast<volatile uint32_t*>(base + CALL_DATA_SIZE_OFFSET);
  channel.data = base + CALL_DATA_OFFSET;
}

bool IsPlatformMutexPresent(const wchar_t* platformMutexName) {
  UniqueHandle platformMutex(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, platformMutexName));
  return static_cast<bool>(platformMutex);
}

void DropAbandonedAnswer(const CallChannel& channel) {
  if (!IsPlatformMutexPresent(channel.platformMutexName)) return;
  ::WaitForSingleObject(channel.responseEvent, channel.answerSliceMs);
}

bool ExchangeCall(const CallChannel& channel, int32_t command, const CallArgList& inputs,
                  const CallArgList& outputs) {
  NamedMutexLock hold(*channel.callLock);
  if (hold.acquiredAbandoned()) DropAbandonedAnswer(channel);

  *channel.commandStatus = command;
  *channel.dataSize = channel.dataCapacity;
  uint32_t requestSize = channel.dataCapacity;
  if (!inputs.Encode(channel.data, requestSize)) return false;
  *channel.dataSize = requestSize;

  // Resetting before signalling keeps an answer left from an earlier
  // exchange from ending this one's wait.
  ::ResetEvent(channel.responseEvent);
  ::SetEvent(channel.requestEvent);

  while (::WaitForSingleObject(channel.responseEvent, channel.answerSliceMs) != WAIT_OBJECT_0) {
    if (!IsPlatformMutexPresent(channel.platformMutexName)) {
      // Withdrawn, or the next platform to start would take this unanswered
      // request for a new one and answer it into the next exchange.
      ::ResetEvent(channel.requestEvent);
      return false;
    }
  }

  return DecodeCallAnswer(*channel.commandStatus, *channel.dataSize, channel.data, outputs);
}

bool IsPlatformAliveOn(const CallChannel& channel) {
  NamedMutexLock hold(*channel.callLock);
  if (hold.acquiredAbandoned()) DropAbandonedAnswer(channel);
  return IsPlatformMutexPresent(channel.platformMutexName);
}

}  // namespace kiv
