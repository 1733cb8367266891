#include "base/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kiv {
namespace {

// The names of the presence mutexes and the version texts are built from
// this; a platform or another client spells the same numbers with
// std::to_wstring, so the two must agree digit for digit.
TEST(DecimalTextTest, MatchesStandardDecimalFormatting) {
  struct Case {
    const char* name;
    int64_t value;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"zero", 0, L"0"},
      {"one digit", 7, L"7"},
      {"power of ten", 1000, L"1000"},
      {"minus one", -1, L"-1"},
      {"negative with zeros", -400, L"-400"},
      {"largest process id", std::numeric_limits<uint32_t>::max(), L"4294967295"},
      {"int32 max", std::numeric_limits<int32_t>::max(), L"2147483647"},
      {"int32 min", std::numeric_limits<int32_t>::min(), L"-2147483648"},
      {"int64 max", std::numeric_limits<int64_t>::max(), L"9223372036854775807"},
      {"int64 min", std::numeric_limits<int64_t>::min(), L"-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecimalText(c.value), c.expected);
    EXPECT_EQ(DecimalText(c.value), std::to_wstring(c.value));
  }
}

}  // namespace
}  // namespace kiv
