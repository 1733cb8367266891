/*
 * Checks the conversion between component lists and bit masks in both directions: names or a
 * number to a mask, and a mask back to names.
 */
#include "tools/component_list.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "config/fixed_names.h"

namespace kiv {
namespace {

TEST(ComponentListTest, ReadsNamesAndMasks) {
  struct Case {
    const wchar_t* text;
    bool valid;
    uint32_t mask;
  };
  const Case cases[] = {
      {L"hux", true, COMPONENT_HUX},
      {L"olmy,hux", true, COMPONENT_HUX | COMPONENT_OLMY},
      {L"HUX,Bry,olmy,PyLox", true, 0xF},
      {L"none", true, 0},
      {L"0", true, 0},
      {L"5", true, COMPONENT_HUX | COMPONENT_OLMY},
      {L"0xF", true, 0xF},
      {L"15", true, 0xF},
      {L"16", false, 0},
      {L"0x10", false, 0},
      {L"hux,,bry", false, 0},
      {L"hux,", false, 0},
      {L"hux,hux", false, 0},
      {L"hux bry", false, 0},
      {L"zed", false, 0},
      {L"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << std::string(c.text, c.text + wcslen(c.text)));
    // A value that no valid case yields, so that a refused text is seen to leave the caller's mask
    // untouched. The error text must be empty exactly when parsing succeeds.
    uint32_t mask = 0xABCD;
    std::wstring error;
    EXPECT_EQ(ParseComponentMask(c.text, mask, error), c.valid);
    EXPECT_EQ(mask, c.valid ? c.mask : 0xABCDu);
    EXPECT_EQ(error.empty(), c.valid);
  }
}

TEST(ComponentListTest, NamesMasksBackInTheirOwnForm) {
  EXPECT_EQ(ComponentNames(0), L"none");
  EXPECT_EQ(ComponentNames(COMPONENT_PYLOX | COMPONENT_HUX), L"hux,pylox");
  // 0x31 is 0x01 (hux) plus 0x30; bits without a name are kept as one hexadecimal remainder
  // instead of being dropped.
  EXPECT_EQ(ComponentNames(0x31), L"hux,+0x30");
  // Covers all sixteen combinations of the four components, with 0 going through "none".
  for (uint32_t mask = 0; mask <= 0xF; ++mask) {
    SCOPED_TRACE(testing::Message() << "mask " << mask);
    uint32_t back = 0xABCD;
    std::wstring error;
    EXPECT_TRUE(ParseComponentMask(ComponentNames(mask), back, error));
    EXPECT_EQ(back, mask);
  }
}

}  // namespace
}  // namespace kiv
