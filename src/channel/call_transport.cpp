#include "channel/call_transport.h"

#include <cstring>

#include "base/unique_handle.h"

namespace kiv {
namespace {

// Takes a request signalled and not yet taken back from the platform: the
// request event is auto-reset, so of this wait and the platform's, exactly
// one gets the signal.
bool WithdrawPendingRequest(const CallChannel& channel) {
  return ::WaitForSingleObject(channel.RequestEvent(), 0) == WAIT_OBJECT_0;
}

// True when the area holds the request exactly as encoded: woken with it
// unchanged, the caller may have been woken by a refusal at start written
// before its request, not by an answer. Compared only when status and count
// are the command's and the request's, which a plain answer rarely has.
bool AreaHoldsRequest(const CallChannel& channel, int32_t command, uint32_t requestSize, int32_t status,
                      uint32_t dataSize, const CallArgList& inputs) {
  if (status != command || dataSize != requestSize) return false;
  uint8_t encoded[CALL_DATA_CAPACITY];
  uint32_t size = CALL_DATA_CAPACITY;
  return inputs.Encode(encoded, size) && size == requestSize && std::memcmp(encoded, channel.Data(), size) == 0;
}

// The command, then the inputs, then their byte count. On false (the inputs
// do not fit) data_size keeps the capacity and the platform is not to be
// signalled.
bool WriteRequest(const CallChannel& channel, int32_t command, const CallArgList& inputs, uint32_t& requestSize) {
  channel.CommandStatus() = command;
  channel.DataSize() = CALL_DATA_CAPACITY;
  requestSize = CALL_DATA_CAPACITY;
  if (!inputs.Encode(channel.Data(), requestSize)) return false;
  channel.DataSize() = requestSize;
  return true;
}

}  // namespace

bool IsPlatformMutexPresent(const wchar_t* platformMutexName) {
  UniqueHandle platformMutex(::OpenMutexW(SYNCHRONIZE, FALSE, platformMutexName));
  if (platformMutex) return true;
  return ::GetLastError() == ERROR_ACCESS_DENIED;
}

AbandonedExchange SettleAbandonedExchange(const CallChannel& channel, const ExchangeTerms& terms) {
  // First, whatever runs: a platform that starts now would otherwise serve
  // the request as a new one.
  if (WithdrawPendingRequest(channel)) return AbandonedExchange::kWithdrawn;
  if (!IsPlatformMutexPresent(terms.platformMutexName)) return AbandonedExchange::kNoPlatform;
  for (uint32_t slice = 0; slice < kAbandonedAnswerSlices; ++slice) {
    if (::WaitForSingleObject(channel.ResponseEvent(), terms.answerSliceMs) == WAIT_OBJECT_0)
      return AbandonedExchange::kAnswerDropped;
    if (!IsPlatformMutexPresent(terms.platformMutexName)) return AbandonedExchange::kPlatformGone;
  }
  return AbandonedExchange::kNothingCame;
}

ExchangeResult ExchangeCall(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                            const CallArgList& inputs, const CallArgList& outputs) {
  AbandonedExchange settled;
  return ExchangeCall(channel, terms, command, inputs, outputs, settled);
}

ExchangeResult ExchangeCall(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                            const CallArgList& inputs, const CallArgList& outputs, AbandonedExchange& settled) {
  NamedMutexLock hold(terms.callLock);
  if (!hold.acquired()) return ExchangeResult::kLockNotTaken;
  if (!hold.acquiredAbandoned()) return ExchangeUnderHeldLock(channel, terms, command, inputs, outputs);
  settled = SettleAbandonedExchange(channel, terms);
  return static_cast<ExchangeResult>(
      static_cast<uint8_t>(ExchangeUnderHeldLock(channel, terms, command, inputs, outputs)) |
      static_cast<uint8_t>(ExchangeResult::kLockWasAbandoned));
}

ExchangeResult ExchangeUnderHeldLock(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                                     const CallArgList& inputs, const CallArgList& outputs) {
  uint32_t requestSize = 0;
  if (!WriteRequest(channel, command, inputs, requestSize)) return ExchangeResult::kInputsTooLarge;
  for (uint32_t sends = 1;; ++sends) {
    // Resetting before signalling keeps an answer left from an earlier
    // exchange from ending this one's wait. A platform starting just now may
    // have written its refusal over the request before the reset took the
    // refusal's signal: the request is written once more, or the platform
    // would serve the refusal as a command.
    ::ResetEvent(channel.ResponseEvent());
    if (channel.CommandStatus() != command || channel.DataSize() != requestSize)
      WriteRequest(channel, command, inputs, requestSize);
    // Setting the request event and the first answer slice are one kernel
    // request.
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
    const bool decoded = DecodeCallAnswer(status, dataSize, channel.Data(), outputs);
    if (decoded && !AreaHoldsRequest(channel, command, requestSize, status, dataSize, inputs))
      return ExchangeResult::kAnswered;
    // The platform takes a request before it answers it: with the request
    // still set, the wake was a refusal at start meant for a request lost
    // with the platform before, and this request is sent again.
    if (sends < kMostSendsPerExchange && WithdrawPendingRequest(channel)) continue;
    if (decoded) return ExchangeResult::kAnswered;
    if (status < 0) return ExchangeResult::kNegativeStatus;
    return dataSize > CALL_DATA_CAPACITY ? ExchangeResult::kAnswerTooLarge : ExchangeResult::kAnswerTooShort;
  }
}

bool IsPlatformAliveOn(const CallChannel& channel, const ExchangeTerms& terms) {
  NamedMutexLock hold(terms.callLock);
  if (!hold.acquired()) return false;
  if (hold.acquiredAbandoned()) SettleAbandonedExchange(channel, terms);
  return IsPlatformMutexPresent(terms.platformMutexName);
}

}  // namespace kiv
