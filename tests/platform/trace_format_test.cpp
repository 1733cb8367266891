/*
 * Checks the exact text of the platform's trace lines. Each request case goes the whole way: an
 * option string is parsed, a request is written into a call area, HandleRequest serves it, and
 * FormatRequestLine turns the outcome into one line. The start, ready, drop and exit lines are
 * formatted straight from literal values, and a second test covers the UTF-8 conversion.
 */
#include "platform/trace_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_call_area.h"
#include "platform/platform_options.h"
#include "platform/request_handler.h"

namespace kiv::platform {
namespace {

TEST(TraceFormatTest, LinesCarryTheDocumentedFields) {
  const std::string t = FormatTraceTime(TraceTime{2025, 1, 2, 3, 4, 5, 67});
  EXPECT_EQ(t, "2025-01-02T03:04:05.067Z");

  // Area and registry outlive the loop, so a case runs on what earlier ones left there; the
  // options are made afresh, so no fault carries over.
  CallArea area;
  ClientRegistry registry;
  struct Case {
    const char* name;
    std::wstring options;
    int32_t command;
    std::vector<int32_t> inputs;
    std::string line;
  };
  // In the second case 5 + -3 = 2 is reported, but the difference 8 is cut by few-values@1,
  // leaving two 4-byte values, hence answer-size=8.
  const Case cases[] = {
      {"connect", L"", 0, {42, 7}, t + " request pid=9 command=0 size=8 inputs=42,7 status=0 answer-size=8 outputs=0,1\n"},
      {"bent and late", L"few-values@1;answer-delay-ms=20@1", 1, {5, -3},
       t + " request pid=9 command=1 size=8 inputs=5,-3 status=0 answer-size=8 outputs=0,2 delay-ms=20\n"},
      {"no values", L"status=-1@3", 3, {42}, t + " request pid=9 command=3 size=4 inputs=42 status=-1 answer-size=0 outputs=none\n"},
      {"garbage", L"garbage@2", 2, {42}, t + " request pid=9 command=2 size=4 inputs=42 status=0 answer-size=4 outputs=garbage\n"},
      {"exit", L"exit-during-call@5", 5, {42}, t + " request pid=9 command=5 size=4 inputs=42 exit\n"},
      {"refused", L"", 9, {}, t + " request pid=9 command=9 size=0 refused=unknown-command status=-2 answer-size=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformOptions options;
    std::wstring error;
    ASSERT_TRUE(ParsePlatformOptions(c.options, options, error)) << ToUtf8(error);
    area.Request(c.command, c.inputs);
    EXPECT_EQ(FormatRequestLine(t, 9, HandleRequest(area.data(), options, registry)), c.line);
  }
  // The newline inside the options comes out as a space, which keeps the entry on one line.
  EXPECT_EQ(FormatStartLine(t, 9, StartedBy::kClient, L"trace=C:\\t.txt;\nnever-ready"),
            t + " start pid=9 by=client options=trace=C:\\t.txt; never-ready\n");
  EXPECT_EQ(FormatStartLine(t, 9, StartedBy::kHand, L""), t + " start pid=9 by=hand options=\n");
  // The largest 64-bit count; a signed conversion would print -1.
  EXPECT_EQ(FormatReadyLine(t, 9, 18446744073709551615ull), t + " ready pid=9 qpc=18446744073709551615\n");
  EXPECT_EQ(FormatDropLine(t, 9, 42), t + " drop pid=9 client=42\n");
  EXPECT_EQ(FormatExitLine(t, 9, 0, "idle"), t + " exit pid=9 code=0 reason=idle\n");
}

TEST(TraceFormatTest, ConvertsWideTextToUtf8) {
  std::wstring text = L"Zo\u00EB \u5E73";
  text += static_cast<wchar_t>(0xD83D);  // U+1F680 as a UTF-16 pair
  text += static_cast<wchar_t>(0xDE80);
  text += static_cast<wchar_t>(0xDC00);  // an unpaired low surrogate
  // The pair joins into the four bytes F0 9F 9A 80, while the lone surrogate becomes EF BF BD, the
  // replacement character U+FFFD.
  EXPECT_EQ(ToUtf8(text), "Zo\xC3\xAB \xE5\xB9\xB3\xF0\x9F\x9A\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kiv::platform
