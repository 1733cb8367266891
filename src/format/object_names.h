#pragma once
// Names of the kernel objects shared by the library and the platform process.
//
//   per-platform objects   "Kiv-" ROLE "-" HASH
//   presence mutex         "Kiv-ClientPresence-" PID
//
// ROLE is one of PlatformMutex, CallLock, RequestEvent, ResponseEvent,
// CallArea, ReadyEvent. HASH is 16 upper-case hexadecimal digits of the
// 64-bit FNV-1a hash (offset basis 0xCBF29CE484222325, prime 0x100000001B3)
// over the UTF-16LE bytes (low byte first) of NormalizePath(platform path).
// PID is the process id in decimal. Every spelling of a path that differs
// only in ASCII letter case or in '/' against '\' gives the same names; any
// path, the empty one too, gives a valid name of under 64 characters with no
// backslash, in the session's default namespace.

#include <cstdint>
#include <string>

namespace kiv {

enum class ObjectRole {
  kPlatformMutex,
  kCallLock,
  kRequestEvent,
  kResponseEvent,
  kCallArea,
  kReadyEvent,
};

// The hash of the normalised path, as used in the names.
uint64_t HashPlatformPath(const std::wstring& platformPath);

std::wstring MakeObjectName(ObjectRole role, const std::wstring& platformPath);
std::wstring MakePresenceMutexName(uint32_t processId);

inline std::wstring MakeCallLockName(const std::wstring& platformPath) {
  return MakeObjectName(ObjectRole::kCallLock, platformPath);
}
inline std::wstring MakePlatformMutexName(const std::wstring& platformPath) {
  return MakeObjectName(ObjectRole::kPlatformMutex, platformPath);
}

}  // namespace kiv
