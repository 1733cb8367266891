/*
 * Checks the library's list of Windows errors from two sides. The first test walks the whole list
 * and asks each lookup for the same entry, so the list, WindowsErrorName and AppendWindowsError
 * cannot drift apart. The second starts from fixed numbers, including some that are not in the
 * list, and checks how they read in a text.
 */
#include "base/windows_error.h"

#include <gtest/gtest.h>

#include <string>

#include "base/decimal_text.h"
#include "base/text_pieces.h"

namespace kiv {
namespace {

std::wstring Wide(const char* ascii) {
  std::wstring text;
  AppendAscii(text, ascii);
  return text;
}

// Every entry can be found by its number, explains itself to kivctl and is
// named in the trace.
TEST(WindowsErrorTest, EveryKnownNumberHasANameAMeaningAndWhereTheLibraryMeetsIt) {
  size_t count = 0;
  const WindowsErrorInfo* errors = KnownWindowsErrors(count);
  // With an empty list the loop would check nothing and the test would pass.
  ASSERT_GT(count, 0u);
  for (size_t i = 0; i < count; ++i) {
    const WindowsErrorInfo& error = errors[i];
    SCOPED_TRACE(error.name);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(error.name).rfind("ERROR_", 0), 0u);
    EXPECT_STREQ(WindowsErrorName(error.code), error.name);
    // Compares addresses: the lookup must return this very entry, so a second entry with the same
    // number would fail.
    EXPECT_EQ(FindWindowsError(error.code), &error);
    EXPECT_NE(std::string(error.meaning), "");
    EXPECT_NE(std::string(error.whenMet), "");
    // The trace's table, kept apart from the texts, says the same.
    std::wstring text;
    AppendWindowsError(text, error.code);
    EXPECT_EQ(text, DecimalText(error.code) + L" (" + Wide(error.name) + L")");
    if (i > 0) {
      EXPECT_LT(errors[i - 1].code, error.code) << "each number once, in ascending order";
    }
  }
}

TEST(WindowsErrorTest, NumbersAppearWithTheirNameOrAlone) {
  struct Case {
    uint32_t code;
    // Null expects both lookups to return null and the text to hold the number alone: 1 gives
    // "error=1", while 2 gives "error=2 (ERROR_FILE_NOT_FOUND)".
    const char* name;  // null: not one the library meets
  };
  const Case cases[] = {
      {2, "ERROR_FILE_NOT_FOUND"},     {3, "ERROR_PATH_NOT_FOUND"},        {5, "ERROR_ACCESS_DENIED"},
      {6, "ERROR_INVALID_HANDLE"},     {8, "ERROR_NOT_ENOUGH_MEMORY"},     {32, "ERROR_SHARING_VIOLATION"},
      {33, "ERROR_LOCK_VIOLATION"},    {53, "ERROR_BAD_NETPATH"},          {123, "ERROR_INVALID_NAME"},
      {161, "ERROR_BAD_PATHNAME"},     {183, "ERROR_ALREADY_EXISTS"},      {193, "ERROR_BAD_EXE_FORMAT"},
      {206, "ERROR_FILENAME_EXCED_RANGE"}, {267, "ERROR_DIRECTORY"},       {740, "ERROR_ELEVATION_REQUIRED"},
      {1, nullptr},                    {259, nullptr},                     {4294967295u, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::wstring text = L"error=";
    AppendWindowsError(text, c.code);
    const std::wstring number = L"error=" + DecimalText(c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(WindowsErrorName(c.code), nullptr);
      EXPECT_EQ(FindWindowsError(c.code), nullptr);
      EXPECT_EQ(text, number);
    } else {
      EXPECT_STREQ(WindowsErrorName(c.code), c.name);
      EXPECT_EQ(text, number + L" (" + Wide(c.name) + L")");
    }
  }
}

}  // namespace
}  // namespace kiv
