#include "channel/call_transport.h"

#include "base/unique_handle.h"

namespace kiv {

bool IsPlatformMutexPresent(const wchar_t* platformMutexName) {
  UniqueHandle platformMutex(::OpenMutexW(SYNCHRONIZE, FALSE, platformMutexName));
  if (platformMutex) return true;
  return ::GetLastError() == ERROR_ACCESS_DENIED;
}

void DropAbandonedAnswer(const CallChannel& channel, const ExchangeTerms& terms) {
  if (!IsPlatformMutexPresent(terms.platformMutexName)) return;
  ::WaitForSingleObject(channel.ResponseEvent(), terms.answerSliceMs);
}

bool ExchangeCall(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                  const CallArgList& inputs, const CallArgList& outputs) {
  NamedMutexLock hold(terms.callLock);
  if (!hold.acquired()) return false;
  if (hold.acquiredAbandoned()) DropAbandonedAnswer(channel, terms);
  return ExchangeUnderHeldLock(channel, terms, command, inputs, outputs);
}

bool ExchangeUnderHeldLock(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                           const CallArgList& inputs, const CallArgList& outputs) {
  channel.CommandStatus() = command;
  channel.DataSize() = CALL_DATA_CAPACITY;
  uint32_t requestSize = CALL_DATA_CAPACITY;
  if (!inputs.Encode(channel.Data(), requestSize)) return false;
  channel.DataSize() = requestSize;

  // Resetting before signalling keeps an answer left from an earlier
  // exchange from ending this one's wait. Setting the request event and the
  // first answer slice are one kernel request.
  ::ResetEvent(channel.ResponseEvent());
  DWORD waited = ::SignalObjectAndWait(channel.RequestEvent(), channel.ResponseEvent(), terms.answerSliceMs, FALSE);
  while (waited != WAIT_OBJECT_0) {
    if (!IsPlatformMutexPresent(terms.platformMutexName)) {
      // Withdrawn, or the next platform to start would take this unanswered
      // request for a new one and answer it into the next exchange.
      ::ResetEvent(channel.RequestEvent());
      return false;
    }
    waited = ::WaitForSingleObject(channel.ResponseEvent(), terms.answerSliceMs);
  }

  return DecodeCallAnswer(channel.CommandStatus(), channel.DataSize(), channel.Data(), outputs);
}

bool IsPlatformAliveOn(const CallChannel& channel, const ExchangeTerms& terms) {
  NamedMutexLock hold(terms.callLock);
  if (!hold.acquired()) return false;
  if (hold.acquiredAbandoned()) DropAbandonedAnswer(channel, terms);
  return IsPlatformMutexPresent(terms.platformMutexName);
}

}  // namespace kiv
