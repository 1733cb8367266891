#pragma once
// The platform's side of the channel: its named objects and the serving
// loop.
//
// Start: the platform mutex first (an existing one means another instance
// of the same path runs: EXIT_CODE_ALREADY_RUNNING, nothing else touched);
// then the call channel (channel/call_channel.h: the request and response
// events and the 1,088-byte call area) and the ready event (manual-reset),
// each created non-signalled or opened; an event of the wrong reset kind
// counts as an object it cannot use (EXIT_CODE_NO_OBJECTS). The ready event
// is reset at once, since a crashed predecessor may have left it set, and
// set when the platform can answer. Before that, a request already pending
// is taken, to be served once ready; with none pending, the platform writes
// a refusal (data_size 0, then command_status STATUS_LOST_REQUEST) and sets
// the response event once, for a client whose request a predecessor took
// and died with. The request event is never reset.
//
// Loop: wait on the request event for at most the check interval; serve a
// request; every check interval drop the registered clients whose presence
// mutex no longer exists. The process leaves by itself when no client is
// registered for idle-exit-ms after the last one was dropped, or for
// first-client-ms after becoming ready while none ever registered: it resets
// the ready event, serves a request that is already pending (and then stays,
// ready again), and otherwise closes the platform mutex before anything else.

#include <cstdint>
#include <string>

#include "platform/platform_options.h"

namespace kiv::platform {

// The status of the refusal written at start: the request in the call area,
// if any, was not carried out and will not be answered.
constexpr int32_t STATUS_LOST_REQUEST = -3;

// Returns the process exit code (exit_code.h); the exit-during-call
// behaviour ends the process from inside.
int RunPlatform(const std::wstring& exePath, StartedBy startedBy, const std::wstring& optionsText,
                const PlatformOptions& options);

}  // namespace kiv::platform
