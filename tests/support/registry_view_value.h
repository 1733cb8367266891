#pragma once
// The machine's application-data registry value in one registry view, for
// tests that change where the installation data directory is. On 64-bit
// Windows the value exists once per view (KEY_WOW64_32KEY, KEY_WOW64_64KEY);
// on 32-bit Windows both flags name the one copy. Every test that changes it
// takes the CTest resource lock "registry".

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "config/fixed_names.h"

namespace kiv::test {

// True where the two views are separate copies: a 64-bit process, or a
// 32-bit one under WOW64.
inline bool RegistryHasTwoViews() {
  if (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

// Saves the value of one view when opened and puts it back (or removes it,
// when there was none) on Restore.
class RegistryViewValue {
 public:
  // Call through ASSERT_NO_FATAL_FAILURE.
  void Open(REGSAM view) {
    HKEY raw = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppDataRegistryKey, 0, nullptr, 0,
                                KEY_READ | KEY_WRITE | view, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    key_.reset(raw);
    DWORD size = 0;
    if (::RegQueryValueExW(key_.get(), kAppDataRegistryValue, nullptr, &savedType_, nullptr, &size) !=
        ERROR_SUCCESS)
      return;
    savedData_.resize(size);
    ASSERT_EQ(::RegQueryValueExW(key_.get(), kAppDataRegistryValue, nullptr, &savedType_, savedData_.data(), &size),
              ERROR_SUCCESS);
    savedData_.resize(size);
    hadValue_ = true;
  }

  void Restore() {
    if (!key_) return;
    if (hadValue_) {
      EXPECT_EQ(::RegSetValueExW(key_.get(), kAppDataRegistryValue, 0, savedType_, savedData_.data(),
                                 static_cast<DWORD>(savedData_.size())),
                ERROR_SUCCESS);
    } else {
      ::RegDeleteValueW(key_.get(), kAppDataRegistryValue);
    }
  }

  void Set(const std::wstring& text, DWORD type = REG_SZ) const {
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(::RegSetValueExW(key_.get(), kAppDataRegistryValue, 0, type,
                               reinterpret_cast<const BYTE*>(text.c_str()), bytes),
              ERROR_SUCCESS);
  }

  void Delete() const {
    const LONG deleted = ::RegDeleteValueW(key_.get(), kAppDataRegistryValue);
    ASSERT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) << deleted;
  }

 private:
  UniqueRegKey key_;
  bool hadValue_ = false;
  DWORD savedType_ = REG_NONE;
  std::vector<BYTE> savedData_;
};

// Both views of the value, put back in the order opposite to opening (which
// keeps the original where the two are one copy).
class BothRegistryViews {
 public:
  void Open() {
    ASSERT_NO_FATAL_FAILURE(view32_.Open(KEY_WOW64_32KEY));
    ASSERT_NO_FATAL_FAILURE(view64_.Open(KEY_WOW64_64KEY));
  }
  void Restore() {
    view64_.Restore();
    view32_.Restore();
  }
  // The view every copy of the library reads.
  const RegistryViewValue& view32() const { return view32_; }
  const RegistryViewValue& view64() const { return view64_; }

 private:
  RegistryViewValue view32_;
  RegistryViewValue view64_;
};

}  // namespace kiv::test
