/*
 * Checks how CompareVersions orders dotted version texts and which texts it and VersionNumber
 * refuse. Both tests walk a table of named cases. The first compares each pair in both directions,
 * so the sign has to flip when the sides are swapped. The second puts invalid text on the left, on
 * the right and on both sides, and requires the output variable to keep the value it had before
 * the call.
 */
#include "packages/version.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

// A start value that no comparison here expects, so an output that was written can be told from
// one that was left alone.
constexpr int32_t kUntouched = 12345;

struct OrderCase {
  const char* name;
  std::wstring a;
  std::wstring b;
  // Exactly -1, 0 or 1, not just a sign, because the test compares for equality.
  int32_t expected;  // a against b
};

TEST(CompareVersions, OrdersValidVersionsPartByPart) {
  const OrderCase cases[] = {
      {"missing parts count as zero", L"1.2", L"1.2.0.0", 0},
      {"one part", L"1", L"1.0", 0},
      {"zero in every form", L"0", L"0.0.0.0", 0},
      {"leading zeros", L"007.01", L"7.1", 0},
      {"last part decides", L"1.2.3.4", L"1.2.3.5", -1},
      {"first part outranks the rest", L"2", L"1.65535.65535.65535", 1},
      {"numbers, not text", L"1.10", L"1.9", 1},
      {"more digits, not text", L"3.0", L"10.0", -1},
      {"a trailing non-zero part", L"1.0.0.1", L"1", 1},
      {"upper bound in every part", L"65535.65535.65535.65535", L"65535.65535.65535.65534", 1},
      {"five digits within the bound", L"00001.65535", L"1.65535", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t forward = kUntouched;
    int32_t backward = kUntouched;
    ASSERT_TRUE(CompareVersions(c.a, c.b, forward));
    ASSERT_TRUE(CompareVersions(c.b, c.a, backward));
    EXPECT_EQ(forward, c.expected);
    // Swapping the sides negates the result: 1.10 against 1.9 gives 1, so 1.9 against 1.10 must
    // give -1.
    EXPECT_EQ(backward, -c.expected);
  }
}

struct InvalidCase {
  const char* name;
  // A wstring rather than a pointer, so that the embedded terminator case keeps its full length of
  // 3 characters instead of ending after the 1.
  std::wstring text;
};

TEST(CompareVersions, RejectsInvalidTextOnEitherSideAndLeavesResult) {
  const InvalidCase cases[] = {
      {"empty", L""},
      {"only a dot", L"."},
      {"trailing dot", L"1."},
      {"leading dot", L".1"},
      {"empty middle part", L"1..2"},
      {"five parts", L"1.2.3.4.5"},
      {"part above 65535", L"65536"},
      {"five digits above the bound", L"99999"},
      {"six digits", L"000001"},
      {"minus sign", L"-1"},
      {"plus sign", L"+1"},
      {"leading space", L" 1"},
      {"trailing space", L"1 "},
      {"letter", L"1.a"},
      {"comma separator", L"1,2"},
      {"fullwidth digit", L"\xFF11"},
      {"embedded terminator", std::wstring(L"1\0" L"2", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t result = kUntouched;
    EXPECT_FALSE(CompareVersions(c.text, L"1", result));
    EXPECT_FALSE(CompareVersions(L"1", c.text, result));
    // Two identical invalid texts must not count as equal; each side has to be valid before there
    // is a result.
    EXPECT_FALSE(CompareVersions(c.text, c.text, result));
    EXPECT_EQ(result, kUntouched);
    uint64_t number = kUntouched;
    EXPECT_FALSE(VersionNumber(c.text, number));
    EXPECT_EQ(number, static_cast<uint64_t>(kUntouched));
  }
}

}  // namespace
}  // namespace kiv
