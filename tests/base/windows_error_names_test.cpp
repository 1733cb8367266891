// The table's names against the system's own headers: a number typed wrong
// in the portable table would name the wrong error in every trace.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "base/windows_error.h"

// Missing from MinGW's winerror.h; the Windows SDK defines it as 740.
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

namespace kiv {
namespace {

// The # operator spells its argument before macro expansion, while the cast sees the expanded
// number: ERROR_FILE_NOT_FOUND gives {2, "ERROR_FILE_NOT_FOUND"}. Passing the name through another
// macro first would turn the string into the number's text.
#define KIV_SYSTEM_ERROR(name) {static_cast<uint32_t>(name), #name}

TEST(WindowsErrorNames, AreTheSystemHeadersNamesOfTheirNumbers) {
  // A new entry in the library's table needs a line here too, or the count at the end differs.
  const struct {
    uint32_t code;
    const char* name;
  } system[] = {
      KIV_SYSTEM_ERROR(ERROR_SUCCESS),
      KIV_SYSTEM_ERROR(ERROR_FILE_NOT_FOUND),
      KIV_SYSTEM_ERROR(ERROR_PATH_NOT_FOUND),
      KIV_SYSTEM_ERROR(ERROR_ACCESS_DENIED),
      KIV_SYSTEM_ERROR(ERROR_INVALID_HANDLE),
      KIV_SYSTEM_ERROR(ERROR_NOT_ENOUGH_MEMORY),
      KIV_SYSTEM_ERROR(ERROR_OUTOFMEMORY),
      KIV_SYSTEM_ERROR(ERROR_NOT_READY),
      KIV_SYSTEM_ERROR(ERROR_SHARING_VIOLATION),
      KIV_SYSTEM_ERROR(ERROR_LOCK_VIOLATION),
      KIV_SYSTEM_ERROR(ERROR_BAD_NETPATH),
      KIV_SYSTEM_ERROR(ERROR_BAD_NET_NAME),
      KIV_SYSTEM_ERROR(ERROR_INVALID_PARAMETER),
      KIV_SYSTEM_ERROR(ERROR_INVALID_NAME),
      KIV_SYSTEM_ERROR(ERROR_BAD_PATHNAME),
      KIV_SYSTEM_ERROR(ERROR_ALREADY_EXISTS),
      KIV_SYSTEM_ERROR(ERROR_BAD_EXE_FORMAT),
      KIV_SYSTEM_ERROR(ERROR_FILENAME_EXCED_RANGE),
      KIV_SYSTEM_ERROR(ERROR_EXE_MACHINE_TYPE_MISMATCH),
      KIV_SYSTEM_ERROR(ERROR_DIRECTORY),
      KIV_SYSTEM_ERROR(ERROR_ELEVATION_REQUIRED),
      KIV_SYSTEM_ERROR(ERROR_ACCESS_DISABLED_BY_POLICY),
      KIV_SYSTEM_ERROR(ERROR_LOGON_FAILURE),
      KIV_SYSTEM_ERROR(ERROR_NO_SYSTEM_RESOURCES),
      KIV_SYSTEM_ERROR(ERROR_COMMITMENT_LIMIT),
  };
  for (const auto& error : system) {
    SCOPED_TRACE(error.name);
    // STREQ accepts a null result, so a number the library does not know fails here without a
    // crash.
    EXPECT_STREQ(WindowsErrorName(error.code), error.name);
  }
  // The loop finds listed errors that the library lacks or names differently; the count finds the
  // reverse, an entry the library has and this list lacks. The count comes from the table with the
  // explanations, whose names windows_error_test.cpp compares with those of WindowsErrorName.
  size_t count = 0;
  KnownWindowsErrors(count);
  EXPECT_EQ(count, sizeof system / sizeof system[0]) << "an entry of the table is not checked here";
}

}  // namespace
}  // namespace kiv
