// The object names are the contract between the library and any platform:
// the vectors below are the ones the protocol document publishes.

#include "format/object_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kiv {
namespace {

// FNV-1a, 64 bits, over the UTF-16LE bytes of an already folded path;
// written here from the published rule, not taken from the library.
uint64_t Fnv1aOverUtf16Le(const std::u16string& folded) {
  // An empty path never enters the loop, so this start value is its hash, as the first table row
  // pins.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (char16_t unit : folded) {
    // Low byte first whatever the machine's own order: 'c' goes in as 0x63, then 0x00. A character
    // outside the BMP is two units and so adds four bytes.
    for (uint8_t byte : {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)}) {
      hash ^= byte;
      hash *= 0x100000001B3ull;
    }
  }
  return hash;
}

std::wstring HashText(uint64_t hash) {
  // 16 hex digits and the terminator. Zero padding keeps small hashes at 16 digits, which the
  // fixed range copied below relies on.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(hash));
  return std::wstring(buf, buf + 16);
}

struct PathCase {
  const char* name;
  std::wstring path;
  std::u16string folded;     // the path folded by hand
  std::wstring pinnedHash;  // as published
};

// Rows two and three fold to the same text and share a hash: ASCII letters go to lower case and
// slashes to backslashes. After folding, the last two differ in one accented letter, which is
// enough for another hash.
const PathCase kPathCases[] = {
    {"empty path", L"", u"", L"CBF29CE484222325"},
    {"typical path", L"C:\\Program Files\\Kiv\\KivPlatform.exe", u"c:\\program files\\kiv\\kivplatform.exe",
     L"DBF9C1FE67EADCC0"},
    {"other ASCII case and slashes", L"c:/PROGRAM FILES/kiv/KIVPLATFORM.EXE", u"c:\\program files\\kiv\\kivplatform.exe",
     L"DBF9C1FE67EADCC0"},
    {"non-ASCII, one character outside the BMP", L"D:\\Zo\u00EB\\\u5E73\u53F0\\\U0001F680\\KivPlatform.exe",
     u"d:\\zo\u00EB\\\u5E73\u53F0\\\U0001F680\\kivplatform.exe", L"37B12A4FE188E0E7"},
    {"non-ASCII letter case is not folded", L"D:\\ZO\u00CB\\\u5E73\u53F0\\\U0001F680\\KivPlatform.exe",
     u"d:\\zo\u00CB\\\u5E73\u53F0\\\U0001F680\\kivplatform.exe", L"CEBFAA7867DB4FC7"},
};

// The local hash must match both the library's and the published one, so a mistake shared by
// library and test would still show against the table.
TEST(ObjectNamesTest, HashIsFnv1aOverTheFoldedUtf16Path) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.name);
    uint64_t expected = Fnv1aOverUtf16Le(c.folded);
    EXPECT_EQ(HashPlatformPath(c.path), expected);
    EXPECT_EQ(HashText(expected), c.pinnedHash);
    EXPECT_EQ(MakeObjectName(ObjectRole::kCallArea, c.path), L"Kiv-CallArea-" + HashText(expected));
  }
}

TEST(ObjectNamesTest, EveryRoleHasItsPublishedName) {
  const std::wstring path = L"C:\\Program Files\\Kiv\\KivPlatform.exe";
  const std::pair<ObjectRole, std::wstring> roles[] = {
      {ObjectRole::kPlatformMutex, L"Kiv-PlatformMutex-DBF9C1FE67EADCC0"},
      {ObjectRole::kCallLock, L"Kiv-CallLock-DBF9C1FE67EADCC0"},
      {ObjectRole::kRequestEvent, L"Kiv-RequestEvent-DBF9C1FE67EADCC0"},
      {ObjectRole::kResponseEvent, L"Kiv-ResponseEvent-DBF9C1FE67EADCC0"},
      {ObjectRole::kCallArea, L"Kiv-CallArea-DBF9C1FE67EADCC0"},
      {ObjectRole::kReadyEvent, L"Kiv-ReadyEvent-DBF9C1FE67EADCC0"},
  };
  for (const auto& role : roles) {
    std::wstring name = MakeObjectName(role.first, path);
    EXPECT_EQ(name, role.second);
    // The longest prefix has 18 characters, which with the hash makes 34. Windows reads a
    // backslash in an object name as the end of a namespace prefix, so none may slip in from the
    // path.
    EXPECT_LT(name.size(), 64u);
    EXPECT_EQ(name.find(L'\\'), std::wstring::npos);
  }
  EXPECT_EQ(MakeCallLockName(path), MakeObjectName(ObjectRole::kCallLock, path));
  EXPECT_EQ(MakePlatformMutexName(path), MakeObjectName(ObjectRole::kPlatformMutex, path));
}

TEST(ObjectNamesTest, PresenceMutexNameCarriesTheDecimalProcessId) {
  EXPECT_EQ(MakePresenceMutexName(0), L"Kiv-ClientPresence-0");
  EXPECT_EQ(MakePresenceMutexName(1234), L"Kiv-ClientPresence-1234");
  // All 32 bits count as unsigned; through a signed type this name would end in -1.
  EXPECT_EQ(MakePresenceMutexName(0xFFFFFFFFu), L"Kiv-ClientPresence-4294967295");
}

}  // namespace
}  // namespace kiv
