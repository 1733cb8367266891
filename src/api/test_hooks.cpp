// Built only into the test library kivclient_testhooks.dll, never into the
// shipped kivclient.dll: lets end-to-end tests shorten the connect and call
// waits.

#include <windows.h>

#include <cstdint>

#include "session/client_session.h"

extern "C" void WINAPI KivTestSetSessionTimings(uint32_t readyWaitMs, uint32_t readyTries, uint32_t answerSliceMs) {
  kiv::SessionTimings timings;
  timings.readyWaitMs = readyWaitMs;
  timings.readyTries = readyTries;
  timings.answerSliceMs = answerSliceMs;
  kiv::SetSessionTimingsForTesting(timings);
}
