#include "base/event_kind.h"

#include <cstdint>

namespace kiv {
namespace {

// The layout and codes of the native interface, declared here because the
// SDK headers do not all carry them.
constexpr int kEventBasicInformation = 0;
constexpr int32_t kNotificationEvent = 0;
constexpr int32_t kSynchronizationEvent = 1;
struct EventBasicInformation {
  int32_t eventType;
  LONG eventState;
};
using NtQueryEventFn = LONG(NTAPI*)(HANDLE event, int informationClass, void* information, ULONG length,
                                    ULONG* returnedLength);

}  // namespace

EventKind QueryEventKind(HANDLE event) {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  FARPROC proc = ntdll == nullptr ? nullptr : ::GetProcAddress(ntdll, "NtQueryEvent");
  if (proc == nullptr) return EventKind::kCannotBeAsked;
  // The detour through void(*)() is the conversion compilers accept between
  // unrelated function types.
  auto query = reinterpret_cast<NtQueryEventFn>(reinterpret_cast<void (*)()>(proc));
  EventBasicInformation info{-1, 0};
  ULONG returned = 0;
  if (query(event, kEventBasicInformation, &info, sizeof info, &returned) < 0) return EventKind::kUnknown;
  if (info.eventType == kNotificationEvent) return EventKind::kManualReset;
  if (info.eventType == kSynchronizationEvent) return EventKind::kAutoReset;
  return EventKind::kUnknown;
}

bool HasEventKind(HANDLE event, bool manualReset) {
  switch (QueryEventKind(event)) {
    case EventKind::kManualReset: return manualReset;
    case EventKind::kAutoReset: return !manualReset;
    case EventKind::kCannotBeAsked: return true;
    case EventKind::kUnknown: break;
  }
  return false;
}

}  // namespace kiv
