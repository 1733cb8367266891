/*
 * Checks the helpers that append pieces of report text to a std::wstring. The first two tests
 * start from strings that already hold text, so a helper that replaced the content instead of
 * extending it would fail. The last test then drives the same spellings through AppendFormat's
 * directives, which ties the two ways of writing a line together.
 */
#include "base/text_pieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kiv {
namespace {

// Paths decoded from a damaged file reach the reports through AppendQuoted:
// whatever they hold must stay visible and must not end the quotes early.
TEST(TextPiecesTest, QuotedTextShowsEveryUnitThatWouldHideOrEndIt) {
  struct Case {
    const char* name;
    // A std::wstring because a value may hold NUL: the case built with length 4 keeps a, NUL, b
    // and 0x1F, where a bare pointer would end after a.
    std::wstring value;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"empty", L"", L"\"\""},
      {"spaces at the ends", L" a b ", L"\" a b \""},
      {"double quote", L"a\"b", L"\"a\\\"b\""},
      {"backslashes stay as they are", L"C:\\x\\", L"\"C:\\x\\\""},
      {"NUL and the last control unit", std::wstring(L"a\0b\x1F", 4), L"\"a\\x00b\\x1F\""},
      {"tab, line feed and DEL", L"\t\n\x7F", L"\"\\x09\\x0A\\x7F\""},
      {"units above ASCII unchanged", L"\x00E9\x20AC", L"\"\x00E9\x20AC\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring text = L"at ";
    AppendQuoted(text, c.value);
    EXPECT_EQ(text, std::wstring(L"at ") + c.expected);
  }
}

TEST(TextPiecesTest, HexAndAsciiPiecesAppendToWhatIsThere) {
  struct Case {
    const char* name;
    uint32_t value;
    // Counts the digits behind 0x and is a minimum: 0x57 with 8 gains six zeros, while 0x12345
    // with 4 keeps all five digits.
    int minDigits;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"zero", 0, 1, L"0x0"},
      {"no padding asked", 0x65EF0, 1, L"0x65EF0"},
      {"padded", 0x57, 8, L"0x00000057"},
      {"wider than the padding", 0x12345, 4, L"0x12345"},
      {"all digits", 0xFFFFFFFF, 1, L"0xFFFFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring text = L"mask ";
    AppendHex32(text, c.value, c.minDigits);
    EXPECT_EQ(text, std::wstring(L"mask ") + c.expected);
  }
  std::wstring text = L"x";
  AppendAscii(text, "field \x7F");
  // A null pointer appends nothing, and DEL above went in unescaped, unlike in AppendQuoted.
  AppendAscii(text, nullptr);
  EXPECT_EQ(text, L"xfield \x7F");
}

// One format call writes what the pieces write, so report lines built with
// it read exactly as before.
TEST(TextPiecesTest, FormatDirectivesWriteWhatThePiecesWrite) {
  const std::wstring path = L"C:\\a \"b\"";
  const std::wstring raw = L"x\ty";
  struct Case {
    const char* name;
    std::wstring text;
    const wchar_t* expected;
  };
  std::wstring text;
  // %q and %w take the address of a std::wstring; %q escapes the inner quotes, %w copies the tab
  // raw.
  AppendFormat(text, "ascii %s, quoted %q, as is %w", "field", &path, &raw);
  std::wstring numbers;
  AppendFormat(numbers, "%d %d %u %x %8x %2u %3u %% end", -58, 2147483647, 4294967295u, 0x65EF0u, 0x57u, 5u, 1234u);
  std::wstring errors;
  AppendFormat(errors, "error=%e, error=%e, error=%e", 267u, 193u, 4294967295u);
  std::wstring stops;
  // Nothing tells what argument an unknown directive would take, so the text stops there.
  AppendFormat(stops, "before %z after");
  const Case cases[] = {
      {"text directives", text, L"ascii field, quoted \"C:\\a \\\"b\\\"\", as is x\ty"},
      {"numbers, padded or not", numbers, L"-58 2147483647 4294967295 0x65EF0 0x00000057 05 1234 % end"},
      {"Windows error numbers, named when known", errors,
       L"error=267 (ERROR_DIRECTORY), error=193 (ERROR_BAD_EXE_FORMAT), error=4294967295"},
      {"an unknown directive ends the text", stops, L"before "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.expected);
  }
}

}  // namespace
}  // namespace kiv
