/*
 * Derives kernel object names from a role word and a hash of the normalised platform path, so
 * processes given equivalent paths reach the same names independently. HashPlatformPath feeds the
 * path to the hash one UTF-16 unit at a time, and MakeObjectName spells out the result. Changing
 * the constants, the byte order or a role word changes the names, and both sides must agree on
 * them.
 */
#include "format/object_names.h"

#include "base/decimal_text.h"
#include "base/normalize_path.h"

namespace kiv {
namespace {

constexpr uint64_t kFnvOffsetBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

void HashByte(uint64_t& hash, uint8_t byte) {
  // FNV-1a needs the XOR before the multiplication; the unsigned product wraps modulo 2^64.
  hash ^= byte;
  hash *= kFnvPrime;
}

void HashCodeUnit(uint64_t& hash, uint16_t unit) {
  HashByte(hash, static_cast<uint8_t>(unit & 0xFF));
  HashByte(hash, static_cast<uint8_t>(unit >> 8));
}

const wchar_t* RoleName(ObjectRole role) {
  switch (role) {
    case ObjectRole::kPlatformMutex: return L"PlatformMutex";
    case ObjectRole::kCallLock: return L"CallLock";
    case ObjectRole::kRequestEvent: return L"RequestEvent";
    case ObjectRole::kResponseEvent: return L"ResponseEvent";
    case ObjectRole::kCallArea: return L"CallArea";
    case ObjectRole::kReadyEvent: return L"ReadyEvent";
  }
  return L"Unknown";
}

}  // namespace

uint64_t HashPlatformPath(const std::wstring& platformPath) {
  uint64_t hash = kFnvOffsetBasis;
  for (wchar_t c : NormalizePath(platformPath)) {
    uint32_t cp = static_cast<uint32_t>(c);
    if (cp > 0xFFFF) {  // wchar_t is 32 bits wide outside Windows
      // U+1F600 leaves 0xF600 here and is hashed as D83D, DE00, the same units a 16-bit wchar_t
      // would supply.
      cp -= 0x10000;
      HashCodeUnit(hash, static_cast<uint16_t>(0xD800 + (cp >> 10)));
      HashCodeUnit(hash, static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      HashCodeUnit(hash, static_cast<uint16_t>(cp));
    }
  }
  return hash;
}

std::wstring MakeObjectName(ObjectRole role, const std::wstring& platformPath) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  uint64_t hash = HashPlatformPath(platformPath);
  std::wstring name = L"Kiv-";
  name += RoleName(role);
  name += L'-';
  // Sixteen steps from the top nibble down, so leading zeros are kept.
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
  return name;
}

std::wstring MakePresenceMutexName(uint32_t processId) {
  return L"Kiv-ClientPresence-" + DecimalText(processId);
}

}  // namespace kiv
