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

ExchangeResult ExchangeCall(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                            const CallArgList& inputs, const CallArgList& outputs) {
  NamedMutexLock hold(terms.callLock);
  if (!hold.acquired()) return ExchangeResult::kLockNotTaken;
  if (!hold.acquiredAbandoned()) return ExchangeUnderHeldLock(channel, terms, command, inputs, outputs);
  DropAbandonedAnswer(channel, terms);
  return static_cast<ExchangeResult>(
      static_cast<uint8_t>(ExchangeUnderHeldLock(channel, terms, command, inputs, outputs)) |
      static_cast<uint8_t>(ExchangeResult::kLockWasAbandoned));
}

ExchangeResult ExchangeUnderHeldLock(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                                     const CallArgList& inputs, const CallArgList& outputs) {
  channel.CommandStatus() = command;
  channel.DataSize() = CALL_DATA_CAPACITY;
  uint32_t requestSize = CALL_DATA_CAPACITY;
  if (!inputs.Encode(channel.Data(), requestSize)) return ExchangeResult::kInputsTooLarge;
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
      return ExchangeResult::kPlatformGone;
    }
    waited = ::WaitForSingleObject(channel.ResponseEvent(), terms.answerSliceMs);
  }

  // Each field is read once: the reason must describe the answer decoded,
  // not a later write of the platform.
  const int32_t status = channel.CommandStatus();
  const uint32_t dataSize = channel.DataSize();
  if (DecodeCallAnswer(status, dataSize, channel.Data(), outputs)) return ExchangeResult::kAnswered;
  if (status < 0) return ExchangeResult::kNegativeStatus;
  return dataSize > CALL_DATA_CAPACITY ? ExchangeResult::kAnswerTooLarge : ExchangeResult::kAnswerTooShort;
}

bool IsPlatformAliveOn(const CallChannel& channel, const ExchangeTerms& terms) {
  NamedMutexLock hold(terms.callLock);
  if (!hold.acquired()) return false;
  if (hold.acquiredAbandoned()) DropAbandonedAnswer(channel, terms);
  return IsPlatformMutexPresent(terms.platformMutexName);
}

}  // namespace kiv
