#pragma once
// Command line and exit codes of kiv_mutex_holder, the second process of the
// named mutex tests. Names are ASCII; the events are created by the caller.
//
//   kiv_mutex_holder hold    MUTEX HELD_EVENT RELEASE_EVENT
//       locks MUTEX, sets HELD_EVENT, waits for RELEASE_EVENT, unlocks.
//   kiv_mutex_holder abandon MUTEX HELD_EVENT
//       locks MUTEX, sets HELD_EVENT and ends still owning it.
//   kiv_mutex_holder probe   MUTEX
//       tries MUTEX without waiting; releases it again when it got it.

namespace kiv::test {

constexpr int kHolderDone = 0;
constexpr int kHolderBusy = 1;         // probe: another thread holds MUTEX
constexpr int kHolderUsage = 2;
constexpr int kHolderNoObject = 3;     // a named object could not be opened
constexpr int kHolderNotReleased = 4;  // hold: RELEASE_EVENT never came

}  // namespace kiv::test
