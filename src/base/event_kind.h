#pragma once
// The kind of an event object, asked of the system through ntdll's
// NtQueryEvent (EventBasicInformation), which every Windows and Wine
// provides; ntdll is mapped into every process, so nothing is loaded and no
// import library is needed. CreateEventW opens an existing event whatever
// its kind, so this is the only way to learn that another program created
// one under a name with the wrong kind.

#include <windows.h>

namespace kiv {

enum class EventKind {
  kManualReset,     // a notification event: stays set until reset
  kAutoReset,       // a synchronization event: one wait consumes the signal
  kUnknown,         // the query failed: not an event, or no query access
  kCannotBeAsked,   // this system's ntdll has no NtQueryEvent
};

EventKind QueryEventKind(HANDLE event);

// True when event is of the kind asked for, or when the system offers no
// way to ask (kCannotBeAsked); false for the other kind and for a failed
// query.
bool HasEventKind(HANDLE event, bool manualReset);

}  // namespace kiv
