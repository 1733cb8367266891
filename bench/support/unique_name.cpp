/*
 * Joins role, process id and a per-process counter, whose first value is 1.
 */
#include "bench/support/unique_name.h"

#include <windows.h>

namespace kiv::bench {

std::wstring UniqueObjectName(const wchar_t* role) {
  static unsigned counter = 0;
  return std::wstring(L"Kiv-Bench-") + role + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

}  // namespace kiv::bench
