/*
 * Checks how result codes and Windows error numbers are read from text, explained and hinted at.
 * Most tests run a table of cases through one function, with SCOPED_TRACE naming the case that
 * failed. The last test ties the library's code table to its public header: each header code must
 * be found, its name must parse back to the same number, and the table must have no entries beyond
 * them.
 */
#include "tools/result_codes.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "kivclient.h"

namespace kiv {
namespace {

TEST(ResultCodesTest, ReadsCodesInEveryForm) {
  struct Case {
    const wchar_t* text;
    bool valid;
    uint32_t code;
  };
  // Decimal text may be the unsigned or the signed reading of the same 32 bits: -1266913270 +
  // 4294967296 = 3028054026 = 0xB47C700A. The accepted range therefore runs from -2147483648 to
  // 4294967295, and the cases one step outside either end are refused.
  const Case cases[] = {
      {L"0xB47C700A", true, 0xB47C700A},
      {L"0xb47c700a", true, 0xB47C700A},
      {L"0X57", true, 0x57},
      {L"3028054026", true, 0xB47C700A},
      {L"-1266913270", true, 0xB47C700A},
      {L"-2147483648", true, 0x80000000},
      {L"0", true, 0},
      {L"4294967295", true, 0xFFFFFFFF},
      {L"CLIENT_E_PLATFORM_NOT_READY", true, 0xB47C3501},
      {L"client_e_invalidarg", true, 0x80070057},
      {L"0x", false, 0},
      {L"0x1FFFFFFFF", false, 0},
      {L"0xG1", false, 0},
      {L"4294967296", false, 0},
      {L"-2147483649", false, 0},
      {L"-", false, 0},
      {L"12abc", false, 0},
      {L"", false, 0},
      {L"CLIENT_E_NOPE", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << std::string(c.text, c.text + wcslen(c.text)));
    // The start value is one that no case yields, so a refused text that still wrote to the output
    // would show.
    uint32_t code = 0x12345678;
    EXPECT_EQ(ParseResultCode(c.text, code), c.valid);
    EXPECT_EQ(code, c.valid ? c.code : 0x12345678u);
  }
}

TEST(ResultCodesTest, ReadsWindowsErrorNumbersInEveryForm) {
  struct Case {
    const wchar_t* text;
    bool valid;
    uint32_t code;
  };
  // 0x10B is 267, so three spellings here mean the same error. Unlike result codes, these numbers
  // have no signed form: -5 is refused, and so is a space after the colon.
  const Case cases[] = {
      {L"win32:267", true, 267},
      {L"Win32:267", true, 267},
      {L"win32:0x10B", true, 267},
      {L"win32:0", true, 0},
      {L"win32:4294967295", true, 0xFFFFFFFF},
      {L"win32:ERROR_BAD_EXE_FORMAT", true, 193},
      {L"win32:error_directory", true, 267},
      {L"win32:", false, 0},
      {L"win32:-5", false, 0},
      {L"win32:4294967296", false, 0},
      {L"win32:ERROR_NOPE", false, 0},
      {L"win32: 5", false, 0},
      {L"267", false, 0},
      {L"win3:5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << std::string(c.text, c.text + wcslen(c.text)));
    uint32_t code = 0x12345678;
    EXPECT_EQ(ParseWindowsErrorCode(c.text, code), c.valid);
    EXPECT_EQ(code, c.valid ? c.code : 0x12345678u);
  }
  // The prefix keeps the two kinds of number apart: this parser refuses it, while
  // ParseWindowsErrorCode refuses a plain 267.
  uint32_t code = 0;
  EXPECT_FALSE(ParseResultCode(L"win32:5", code)) << "a Windows error number is no result code";
}

// A code that is not the library's own but may be a Windows error number
// says so, and how to have it explained.
TEST(ResultCodesTest, PointsAtTheWindowsErrorACodeMayBe) {
  struct Case {
    uint32_t code;
    const wchar_t* hint;  // empty: no hint
  };
  // A plain number gets a hint up to 16 bits, with the name left out when it is unknown (12345);
  // 0x10000 is the first one past that. 0x80070020 carries the error in its low 16 bits, 0x20 =
  // 32, whereas 0x80004005 is not of that form.
  const Case cases[] = {
      {267, L"if 267 is a Windows error number (the trace's error= fields, kivctl's messages), it is 267 "
            L"(ERROR_DIRECTORY): kivctl error win32:267 explains it"},
      {12345, L"if 12345 is a Windows error number (the trace's error= fields, kivctl's messages), it is 12345: "
              L"kivctl error win32:12345 explains it"},
      {0x80070020, L"in the HRESULT form of a Windows error this is Windows error 32 (ERROR_SHARING_VIOLATION): "
                   L"kivctl error win32:32 explains it"},
      {0x10000, L""},
      {0x80004005, L""},
      {0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_EQ(WindowsErrorHint(c.code), c.hint);
  }
}

TEST(ResultCodesTest, KnowsEveryCodeOfThePublicHeaderAndNothingElse) {
  const KIVRESULT headerCodes[] = {CLIENT_S_OK,         CLIENT_E_INVALIDARG,         CLIENT_E_NOT_INITIALIZED,
                                   CLIENT_E_READY_EVENT, CLIENT_E_PLATFORM_NOT_READY, CLIENT_E_CALL_FAILED};
  for (KIVRESULT code : headerCodes) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<uint32_t>(code));
    const ResultCodeInfo* info = FindResultCode(static_cast<uint32_t>(code));
    // A fatal check, because info is dereferenced just below.
    ASSERT_NE(info, nullptr);
    uint32_t byName = 0;
    EXPECT_TRUE(ParseResultCode(info->name, byName));
    EXPECT_EQ(byName, static_cast<uint32_t>(code));
  }
  // Since each header code was found above, equal counts leave no room for an extra entry.
  EXPECT_EQ(LibraryResultCodes().size(), sizeof headerCodes / sizeof headerCodes[0]);
  EXPECT_EQ(FindResultCode(0x80004005), nullptr);
  EXPECT_EQ(FindResultCode(0xB47C0001), nullptr);
  // This code shares its upper 16 bits with the library's own codes but is not in the table, so it
  // gets a text about the prefix.
  EXPECT_NE(DescribeForeignCode(0xB47C0001).find(L"prefix 0xB47C"), std::wstring::npos);
  EXPECT_NE(DescribeForeignCode(0x80004005).find(L"comes from the platform"), std::wstring::npos);
}

}  // namespace
}  // namespace kiv
