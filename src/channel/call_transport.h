#pragma once
// One exchange with the platform process through the shared call area.
//
// The layout of the area is in call_area.h. An exchange runs under the call
// lock: write the command, encode the inputs into data and their byte count
// into data_size, reset the response event, set the request event and wait for
// the response event (one kernel request, SignalObjectAndWait), reject a
// negative status, decode the outputs. While it
// waits, the exchange checks after every answer slice that the platform
// mutex still exists and gives up when it has gone; there is no other limit.
//
// A platform that starts while a request is being sent may write its
// refusal at start over the request and set the response event once
// (docs/platform-protocol.md, 1.11). So the request is written again when
// the area no longer holds it just before the signal, and a wake that is
// anything but a plain answer, or that reads the request back unchanged,
// looks whether the request event is still set: then the platform never
// took the request, the wake was not its answer, and the request is sent
// again. Both checks stay off the path of a plain answer, which costs the
// two kernel requests it always did.

#include <cstdint>

#include "base/named_mutex.h"
#include "channel/call_channel.h"
#include "format/call_arg_list.h"

namespace kiv {

// What an exchange needs besides the channel's objects, owned by the caller:
// the lock under which one exchange at a time uses the channel, the name of
// the platform mutex whose absence ends a wait, and the answer slice, which
// bounds how long a caller keeps waiting after the platform process has gone.
struct ExchangeTerms {
  NamedMutex& callLock;
  const wchar_t* platformMutexName;
  uint32_t answerSliceMs;
};

// How one exchange ended. Only kAnswered decoded every output; the others
// say why the call failed.
enum class ExchangeResult : uint8_t {
  kAnswered,        // a status of 0 or more and every output decoded
  kLockNotTaken,    // the call lock cannot be taken: nothing is written or signalled
  kInputsTooLarge,  // the inputs do not fit in the data field: the platform is not
                    // signalled and data_size keeps the capacity
  kPlatformGone,    // the platform mutex is absent while the answer is awaited
  kNegativeStatus,  // outputs untouched
  kAnswerTooLarge,  // data_size exceeds the capacity: nothing is read
  kAnswerTooShort,  // too short for the outputs: those before the missing one are stored
  // Added by ExchangeCall to any of the above when it took the call lock
  // abandoned (a holder ended while holding it). Such a result never equals
  // kAnswered, so a plain success stays one comparison.
  kLockWasAbandoned = 0x80,
};

inline bool LockWasAbandoned(ExchangeResult result) {
  return (static_cast<uint8_t>(result) & static_cast<uint8_t>(ExchangeResult::kLockWasAbandoned)) != 0;
}
inline ExchangeResult WithoutAbandonedLock(ExchangeResult result) {
  return static_cast<ExchangeResult>(static_cast<uint8_t>(result) &
                                     ~static_cast<uint8_t>(ExchangeResult::kLockWasAbandoned));
}

// Encodes and decodes in place in the call area and allocates nothing.
ExchangeResult ExchangeCall(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                            const CallArgList& inputs, const CallArgList& outputs);

// The same for a caller that already holds the call lock (the connect step,
// which holds it across the start, the ready wait and command 0): taking it
// again would cost two kernel requests for nothing.
ExchangeResult ExchangeUnderHeldLock(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                                     const CallArgList& inputs, const CallArgList& outputs);

// How often one exchange sends its request at most: a wake by a refusal at
// start comes once per platform start, so each send after the first needs
// another platform started at that very moment.
constexpr uint32_t kMostSendsPerExchange = 4;

// How long the holder of an abandoned call lock waits at most for an answer
// owed to the holder that ended: this many answer slices (10 s with the
// shipped slice of 1,000 ms).
constexpr uint32_t kAbandonedAnswerSlices = 10;

// What the holder of an abandoned call lock found of the exchange of the
// holder that ended, and did about it before anything is written.
enum class AbandonedExchange : uint8_t {
  kWithdrawn,      // its request was still set: taken back, no platform sees it
  kNoPlatform,     // no platform mutex: nothing can answer
  kAnswerDropped,  // an answer (or a refusal at start) was waiting or came: consumed
  kPlatformGone,   // the platform mutex went while the answer was awaited
  kNothingCame,    // no answer within kAbandonedAnswerSlices: none was on its way
                   // (the holder ended before signalling, or after its answer),
                   // or one is later than that and can still reach the next exchange
};

// For a holder of the call lock that acquired it abandoned: the holder that
// ended may have left a request that the platform is still answering, and
// that answer must not land on the next request. A request still set is
// withdrawn (a wait of no time on the auto-reset request event takes it
// from the platform, or finds the platform took it first); otherwise, while
// the platform mutex exists, the response event is awaited in answer
// slices, up to kAbandonedAnswerSlices, and the answer dropped. Nothing
// tells a request the platform took from one never signalled, so the latter
// costs the whole wait.
AbandonedExchange SettleAbandonedExchange(const CallChannel& channel, const ExchangeTerms& terms);

// As ExchangeCall, and when the call lock was taken abandoned, what it
// settled before its own request (left alone otherwise).
ExchangeResult ExchangeCall(const CallChannel& channel, const ExchangeTerms& terms, int32_t command,
                            const CallArgList& inputs, const CallArgList& outputs, AbandonedExchange& settled);

// True when the platform mutex exists, checked under the call lock so that
// the answer never falls inside another exchange; false when the call lock
// cannot be taken.
bool IsPlatformAliveOn(const CallChannel& channel, const ExchangeTerms& terms);

// True when a mutex of that name exists; the handle is closed at once. It is
// opened for SYNCHRONIZE only, and a refusal of access counts as present: a
// platform running elevated or as another user exists all the same, and
// starting a second copy would only fail. An object of another kind under
// the name is no platform.
bool IsPlatformMutexPresent(const wchar_t* platformMutexName);

}  // namespace kiv
