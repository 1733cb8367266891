/*
 * Checks how option text and command-line arguments become the platform's settings. Accepted texts
 * are compared field by field with an expectation that starts from default options and is changed
 * by a small function for each case. Refused texts and arguments must return false and leave an
 * error message. Output variables are filled with misleading values before the accepted cases are
 * parsed, so a parser that forgets to set one is caught.
 */
#include "platform/platform_options.h"

#include <gtest/gtest.h>

#include <functional>

namespace kiv::platform {
namespace {

// A field added to the behaviour has to be added here too, or the cases can't notice when it is
// parsed wrongly.
bool SameBehaviour(const CommandBehaviour& a, const CommandBehaviour& b) {
  return a.answerDelayMs == b.answerDelayMs && a.status == b.status && a.result == b.result &&
         a.fewValues == b.fewValues && a.dataSize == b.dataSize && a.garbage == b.garbage &&
         a.exitDuringCall == b.exitDuringCall;
}

// Goes through the connect command 0 as well as the others, so an item that reaches a command it
// shouldn't is noticed. The checks don't stop at the first difference, so a failing case lists
// them all.
void ExpectSameOptions(const PlatformOptions& actual, const PlatformOptions& expected) {
  for (int c = 0; c < kCommandCount; ++c) {
    EXPECT_TRUE(SameBehaviour(actual.commands[c], expected.commands[c])) << "command " << c;
  }
  EXPECT_EQ(actual.neverReady, expected.neverReady);
  EXPECT_EQ(actual.exitAtStart, expected.exitAtStart);
  EXPECT_EQ(actual.readyDelayMs, expected.readyDelayMs);
  EXPECT_EQ(actual.startDelayMs, expected.startDelayMs);
  EXPECT_EQ(actual.leaveDelayMs, expected.leaveDelayMs);
  EXPECT_EQ(actual.idleExitMs, expected.idleExitMs);
  EXPECT_EQ(actual.firstClientMs, expected.firstClientMs);
  EXPECT_EQ(actual.checkIntervalMs, expected.checkIntervalMs);
  EXPECT_EQ(actual.tracePath, expected.tracePath);
}

// Applies f to commands first..last of the expectation.
void ForCommands(PlatformOptions& o, int first, int last, const std::function<void(CommandBehaviour&)>& f) {
  // The last command is included: 1 and 7 reach seven commands and leave command 0 alone.
  for (int c = first; c <= last; ++c) f(o.commands[c]);
}

struct GoodCase {
  const char* name;
  std::wstring text;
  // States only what differs from the defaults, so a case also requires everything it doesn't
  // mention to keep its default.
  std::function<void(PlatformOptions&)> expect;  // changes the defaults into the expectation
};

TEST(PlatformOptionsTest, ParsesEveryOption) {
  const GoodCase cases[] = {
      {"empty text gives the defaults", L"", [](PlatformOptions&) {}},
      {"spaces and empty items are ignored", L" ; ;never-ready ;\t; ",
       [](PlatformOptions& o) { o.neverReady = true; }},
      {"without @ a per-command item covers 1 to 7, not 0", L"status=-1",
       [](PlatformOptions& o) { ForCommands(o, 1, 7, [](CommandBehaviour& b) { b.status = -1; }); }},
      {"@0 reaches the connect command", L"status=-2147483648@0",
       [](PlatformOptions& o) { o.commands[0].status = INT32_MIN; }},
      {"hexadecimal result keeps its bits", L"result=0x80004005@3",
       [](PlatformOptions& o) { o.commands[3].result = static_cast<int32_t>(0x80004005u); }},
      {"decimal result may be negative", L"result=-5@2", [](PlatformOptions& o) { o.commands[2].result = -5; }},
      {"the documented combination",
       L"answer-delay-ms=5000@5;status=-1@3;result=0x80004005@3;few-values@1;data-size=1057@4;garbage@2;"
       L"exit-during-call@5",
       [](PlatformOptions& o) {
         o.commands[5].answerDelayMs = 5000;
         o.commands[3].status = -1;
         // The text gives 32 bits, not a magnitude: 0x80004005 is 2147500037 unsigned and is
         // stored as -2147467259. This item and the status item both name command 3 and must not
         // disturb each other.
         o.commands[3].result = static_cast<int32_t>(0x80004005u);
         o.commands[1].fewValues = true;
         o.commands[4].dataSize = 1057;
         o.commands[2].garbage = true;
         // The second item for command 5, after its delay at the start of the text; items for one
         // command add up even when others stand between them.
         o.commands[5].exitDuringCall = true;
       }},
      {"byte counts cover the whole unsigned range", L"data-size=0xFFFFFFFF@4;data-size=0@2",
       [](PlatformOptions& o) {
         // The largest 32-bit count is an ordinary value here, unlike for milliseconds, where
         // 4294967295 is refused.
         o.commands[4].dataSize = 0xFFFFFFFFu;
         o.commands[2].dataSize = 0u;
       }},
      {"a later specific item overrides one command", L"status=-1;status=5@2",
       [](PlatformOptions& o) {
         ForCommands(o, 1, 7, [](CommandBehaviour& b) { b.status = -1; });
         // Items apply from left to right: commands 1 to 7 first get -1, then command 2 alone
         // becomes 5. The next case swaps the items and ends with -1 everywhere.
         o.commands[2].status = 5;
       }},
      {"a later general item overrides a specific one", L"status=5@2;status=-1",
       [](PlatformOptions& o) { ForCommands(o, 1, 7, [](CommandBehaviour& b) { b.status = -1; }); }},
      {"whole-process items", L"ready-delay-ms=3000;idle-exit-ms=2000;first-client-ms=never;check-interval-ms=50;exit-at-start",
       [](PlatformOptions& o) {
         o.readyDelayMs = 3000;
         o.idleExitMs = 2000;
         // The word never is accepted for this timer and for the idle timer; for ready-delay-ms it
         // is refused.
         o.firstClientMs = kNeverMs;
         o.checkIntervalMs = 50;
         o.exitAtStart = true;
       }},
      {"delays around the platform mutex", L"start-delay-ms=1500;leave-delay-ms=4000",
       [](PlatformOptions& o) {
         o.startDelayMs = 1500;
         o.leaveDelayMs = 4000;
       }},
      {"idle timer may be disabled", L"idle-exit-ms=never", [](PlatformOptions& o) { o.idleExitMs = kNeverMs; }},
      {"trace keeps its path verbatim", L"never-ready; trace=C:\\dir with space\\a=b@1.txt ;garbage@6",
       [](PlatformOptions& o) {
         o.neverReady = true;
         // Inside a path the second = and the @1 are ordinary characters, and so is the inner
         // space. The space before the semicolon is dropped, and the semicolon still ends the
         // item, as the garbage item after it shows.
         o.tracePath = L"C:\\dir with space\\a=b@1.txt";
         o.commands[6].garbage = true;
       }},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformOptions expected;
    // Must run on fresh defaults, since the function only changes the fields its case is about.
    c.expect(expected);
    PlatformOptions actual;
    actual.neverReady = true;  // parsing starts from the defaults, not from what the object held
    actual.tracePath = L"stale";
    std::wstring error;
    // Stops at the first text that is refused, because comparing options after a failed parse
    // would only add noise. The message is narrowed character by character for the test output.
    ASSERT_TRUE(ParsePlatformOptions(c.text, actual, error)) << std::string(error.begin(), error.end());
    ExpectSameOptions(actual, expected);
  }
}

TEST(PlatformOptionsTest, RefusesMalformedItems) {
  // Each text breaks one rule. Several sit just past a limit: 2147483648 is INT32_MAX + 1,
  // -2147483649 is INT32_MIN - 1, and 4294967296 is one more than 32 bits can hold.
  const std::pair<const char*, std::wstring> cases[] = {
      {"unknown name", L"bogus"},
      {"names are case-sensitive", L"Status=1"},
      {"one bad item spoils the rest", L"never-ready;bogus;garbage"},
      {"value missing", L"status"},
      {"value empty", L"status="},
      {"value not a number", L"status=abc"},
      {"trailing junk after the number", L"status=12x"},
      {"hexadecimal without digits", L"status=0x"},
      {"command beyond 7", L"status=1@8"},
      {"command missing after @", L"status=1@"},
      {"negative command", L"status=1@-1"},
      {"flag given a value", L"few-values=1"},
      {"process item given a command", L"never-ready@1"},
      {"process value given a command", L"ready-delay-ms=10@2"},
      {"process item without its value", L"ready-delay-ms"},
      {"negative milliseconds", L"ready-delay-ms=-5"},
      {"milliseconds equal to never", L"answer-delay-ms=4294967295"},
      {"never only where a timer can be disabled", L"ready-delay-ms=never"},
      {"check interval of zero would spin", L"check-interval-ms=0"},
      {"signed decimal past INT32_MAX", L"status=2147483648"},
      {"signed decimal past INT32_MIN", L"status=-2147483649"},
      {"hexadecimal past 32 bits", L"result=0x100000000"},
      {"negative hexadecimal", L"result=-0x5"},
      {"byte count past 32 bits", L"data-size=4294967296"},
      {"trace without a path", L"trace="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    PlatformOptions options;
    std::wstring error;
    // One bad item makes the whole text fail, even with valid items around it. What the options
    // hold after a refusal is not checked, so callers can't rely on it from here.
    EXPECT_FALSE(ParsePlatformOptions(c.second, options, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PlatformArgumentsTest, AcceptsOnlyNothingOrTheStartParameter) {
  struct Case {
    const char* name;
    // The arguments without the program's name: an empty list is what a start by hand looks like.
    std::vector<std::wstring> args;
    bool accepted;
    // Compared only when the arguments are accepted; in the refused cases it merely selects the
    // start value below.
    StartedBy by;
  };
  const Case cases[] = {
      {"started by hand", {}, true, StartedBy::kHand},
      {"started by the library", {L"--started-by-client"}, true, StartedBy::kClient},
      {"unknown argument", {L"--bogus"}, false, StartedBy::kHand},
      {"other letter case", {L"--STARTED-BY-CLIENT"}, false, StartedBy::kHand},
      {"empty argument", {L""}, false, StartedBy::kHand},
      {"start parameter with an extra", {L"--started-by-client", L"x"}, false, StartedBy::kHand},
      {"start parameter twice", {L"--started-by-client", L"--started-by-client"}, false, StartedBy::kHand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected answer, so an accepted case passes only if the parser
    // really sets it. With equal values, a parser that never wrote it would go unnoticed.
    StartedBy by = c.by == StartedBy::kHand ? StartedBy::kClient : StartedBy::kHand;
    std::wstring error;
    ASSERT_EQ(ParsePlatformArguments(c.args, by, error), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(by, c.by);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace kiv::platform
