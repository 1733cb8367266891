#pragma once
// A platform path of its own for each caller in this process, so that the
// channel objects named after it are shared with nobody else. Only names are
// formed from it; no file is there.

#include <windows.h>

#include <atomic>
#include <string>

namespace kiv {

inline std::wstring UniquePlatformPath() {
  static std::atomic<unsigned> counter{0};
  return L"C:\\Kiv-Test\\channel-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) +
         L"\\KivPlatform.exe";
}

}  // namespace kiv
