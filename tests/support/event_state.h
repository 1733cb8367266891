// Whether a named event is set, for tests that must see a request or answer
// left behind without consuming it.
#ifndef KIV_TESTS_SUPPORT_EVENT_STATE_H_
#define KIV_TESTS_SUPPORT_EVENT_STATE_H_

#include <windows.h>

namespace kiv::test {

// The access IsEventSignalled needs; the user-mode headers leave it out.
constexpr DWORD kEventQueryState = 0x0001;

// Whether the event is signalled, asked without taking the signal of an
// auto-reset event; false when it cannot be asked.
inline bool IsEventSignalled(HANDLE event) {
  struct EventBasicInformation {
    ULONG type;
    LONG state;
  };
  using NtQueryEventFn = LONG(NTAPI*)(HANDLE, ULONG infoClass, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<NtQueryEventFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryEvent")));
  EventBasicInformation info{};
  return query != nullptr && query(event, 0, &info, sizeof info, nullptr) >= 0 && info.state != 0;
}

}  // namespace kiv::test

#endif  // KIV_TESTS_SUPPORT_EVENT_STATE_H_
