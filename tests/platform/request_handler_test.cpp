/*
 * Checks within one process how the bytes of a request become the bytes of an answer, without
 * events or a running platform. A test writes a request into a call area, HandleRequest reads it
 * under the given options and the client registry and returns an outcome, and WriteAnswer puts
 * that outcome into the same area. The order matters because the answer overlays the command, the
 * size and the inputs. The registry carries registrations from one exchange to the next, so tests
 * that need a clean start create a new one for each case.
 */
#include "platform/request_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client_call_area.h"

namespace kiv::platform {
namespace {

// A text that does not parse marks the test as failed but does not stop it; the options are then
// returned as the parser left them.
PlatformOptions Options(const std::wstring& text) {
  PlatformOptions options;
  std::wstring error;
  EXPECT_TRUE(ParsePlatformOptions(text, options, error));
  return options;
}

// Sends one request and writes the answer back into the same area.
RequestOutcome Exchange(CallArea& area, ClientRegistry& registry, const PlatformOptions& options, int32_t command,
                        const std::vector<int32_t>& inputs) {
  area.Request(command, inputs);
  RequestOutcome outcome = HandleRequest(area.data(), options, registry);
  // When the outcome says to exit, nothing is written and the area still holds the request.
  if (!outcome.exitWithoutAnswer) WriteAnswer(outcome, area.data());
  return outcome;
}

TEST(RequestHandlerTest, CommandOneAnswersSumAndDifferenceWrapping) {
  struct Case {
    const char* name;
    int32_t a, b, sum, difference;
  };
  // The last two rows cross the 32-bit limits: INT32_MAX + 1 becomes INT32_MIN, and INT32_MIN - 1
  // becomes INT32_MAX. The result value in front stays 0, so wrapping is not reported as an error.
  const Case cases[] = {
      {"small", 5, 3, 8, 2},
      {"negative", -7, -9, -16, 2},
      {"sum wraps", INT32_MAX, 1, INT32_MIN, INT32_MAX - 1},
      {"difference wraps", INT32_MIN, 1, INT32_MIN + 1, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallArea area;
    ClientRegistry registry;
    Exchange(area, registry, PlatformOptions(), 1, {c.a, c.b});
    EXPECT_EQ(area.Status(), STATUS_DONE);
    ASSERT_EQ(area.DataSize(), 12u);
    EXPECT_EQ(area.Values(12), (std::vector<int32_t>{0, c.sum, c.difference}));
  }
}

TEST(RequestHandlerTest, SessionValuesFollowFirstRegistrationAndCommandsCheckIt) {
  CallArea area;
  ClientRegistry registry;
  const PlatformOptions plain;
  auto connect = [&](int32_t pid, int32_t tid) {
    Exchange(area, registry, plain, 0, {pid, tid});
    EXPECT_EQ(area.Status(), STATUS_DONE);
    EXPECT_EQ(area.DataSize(), 8u);
    return area.Values(8);
  };
  auto resultOf = [&](int32_t command, int32_t pid) {
    Exchange(area, registry, plain, command, {pid});
    EXPECT_EQ(area.Status(), STATUS_DONE);
    EXPECT_EQ(area.DataSize(), 4u);
    return area.Values(4).at(0);
  };

  EXPECT_EQ(connect(100, 11), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(connect(200, 21), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(connect(100, 12), (std::vector<int32_t>{0, 1})) << "a later connect keeps the value";
  // The repeated connect replaced thread id 11 with 12 while the session value stayed 1.
  EXPECT_EQ(registry.LastThreadId(100), 12u);
  for (int32_t command = 2; command <= 7; ++command) {
    SCOPED_TRACE("command " + std::to_string(command));
    EXPECT_EQ(resultOf(command, 100), 0);
    EXPECT_EQ(resultOf(command, 300), RESULT_NOT_REGISTERED);
  }

  // The predicate tells whether a pid is still present. It is false only for 100, so that entry is
  // removed and returned while 200 stays registered.
  std::vector<uint32_t> dropped = registry.DropAbsent([](uint32_t pid) { return pid != 100; });
  EXPECT_EQ(dropped, std::vector<uint32_t>{100});
  EXPECT_EQ(resultOf(3, 100), RESULT_NOT_REGISTERED);
  EXPECT_EQ(resultOf(3, 200), 0);
  // Values are not reused: 1 and 2 have been given out, so the returning process gets 3 although 1
  // is free again.
  EXPECT_EQ(connect(100, 13), (std::vector<int32_t>{0, 3})) << "a dropped process comes back as a new client";
  EXPECT_TRUE(registry.EverRegistered());
}

TEST(RequestHandlerTest, RefusesMalformedRequestsWithoutEffect) {
  struct Case {
    const char* name;
    int32_t command;
    std::vector<int32_t> inputs;
    bool overrideSize;
    uint32_t size;
    int32_t status;
    Refusal refusal;
  };
  const Case cases[] = {
      {"byte count one past the data field", 0, {42, 7}, true, DATA_CAPACITY + 1, STATUS_BAD_REQUEST,
       Refusal::kTooLarge},
      {"byte count of all ones", 0, {42, 7}, true, 0xFFFFFFFFu, STATUS_BAD_REQUEST, Refusal::kTooLarge},
      {"connect with one input", 0, {42}, false, 0, STATUS_BAD_REQUEST, Refusal::kUndecodable},
      {"command 1 stopping inside its second input", 1, {1, 2}, true, 7, STATUS_BAD_REQUEST, Refusal::kUndecodable},
      {"command 3 without inputs", 3, {}, false, 0, STATUS_BAD_REQUEST, Refusal::kUndecodable},
      {"command 8", 8, {42}, false, 0, STATUS_UNKNOWN_COMMAND, Refusal::kUnknownCommand},
      {"negative command", -1, {42}, false, 0, STATUS_UNKNOWN_COMMAND, Refusal::kUnknownCommand},
  };
  // Refusals are never bent.
  const PlatformOptions bent = Options(L"exit-during-call;status=3@0;data-size=99@0;data-size=99");
  // Each case runs once with the bending options and once with none; the null pointer stands for
  // default options. The cast gives both list elements the same type, which the loop needs to
  // deduce the list.
  for (const PlatformOptions* options : {&bent, static_cast<const PlatformOptions*>(nullptr)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (options ? " (bent)" : ""));
      CallArea area;
      ClientRegistry registry;
      area.Request(c.command, c.inputs);
      // Must follow Request, so that the false size replaces the one belonging to the inputs.
      if (c.overrideSize) area.RequestWithSize(c.command, c.size);
      RequestOutcome outcome = HandleRequest(area.data(), options ? *options : PlatformOptions(), registry);
      EXPECT_EQ(outcome.refusal, c.refusal);
      EXPECT_FALSE(outcome.exitWithoutAnswer);
      EXPECT_EQ(outcome.delayMs, 0u);
      WriteAnswer(outcome, area.data());
      EXPECT_EQ(area.Status(), c.status);
      EXPECT_EQ(area.DataSize(), 0u);
      // Several cases are connects, so an empty registry shows that a refused connect registers
      // nobody.
      EXPECT_TRUE(registry.empty());
    }
  }
}

TEST(RequestHandlerTest, SurplusInputBytesAreIgnored) {
  CallArea area;
  ClientRegistry registry;
  // Four inputs make 16 bytes, of which command 1 uses the first 8: 5 + 3 = 8 and 5 - 3 = 2.
  Exchange(area, registry, PlatformOptions(), 1, {5, 3, 99, 98});
  EXPECT_EQ(area.Status(), STATUS_DONE);
  EXPECT_EQ(area.Values(area.DataSize()), (std::vector<int32_t>{0, 8, 2}));
}

TEST(RequestHandlerTest, BendsAnswersAsTheOptionsSay) {
  constexpr int32_t kPid = 4321;
  struct Case {
    const char* name;
    std::wstring options;
    int32_t command;
    std::vector<int32_t> inputs;
    int32_t status;
    uint32_t dataSize;
    std::vector<int32_t> values;  // the whole values within min(dataSize, 12) bytes
    bool registers;               // for command 0: whether the client got registered
  };
  // These are the first four garbage bytes, 5A 01 A8 4F, read as one little-endian number.
  const int32_t garbage0 = static_cast<int32_t>(0x4FA8015Au);
  // Each case starts with an empty registry, so commands 2 to 5 find kPid unregistered unless an
  // option replaces the result. An option without @ passes over connect; only @0 reaches it.
  const Case cases[] = {
      {"negative status", L"status=-1@3", 3, {kPid}, -1, 0, {}, false},
      {"options without @ leave connect alone", L"status=-1;data-size=0", 0, {kPid, 1}, 0, 8, {0, 1}, true},
      {"negative status on connect registers nobody", L"status=-1@0", 0, {kPid, 1}, -1, 0, {}, false},
      {"non-negative status still carries out", L"status=7@1", 1, {5, 3}, 7, 12, {0, 8, 2}, false},
      {"result replaced", L"result=0x80004005@3", 3, {kPid}, 0, 4, {static_cast<int32_t>(0x80004005u)}, false},
      {"result of connect replaced, client registered", L"result=-9@0", 0, {kPid, 1}, 0, 8, {-9, 1}, true},
      {"too few values", L"few-values@1", 1, {5, 3}, 0, 8, {0, 8}, false},
      {"too few values leaves none", L"few-values@2", 2, {kPid}, 0, 0, {}, false},
      {"byte count one past the field", L"data-size=1057@4", 4, {kPid}, 0, 1057, {RESULT_NOT_REGISTERED}, false},
      {"byte count of all ones", L"data-size=0xFFFFFFFF@4", 4, {kPid}, 0, 0xFFFFFFFFu, {RESULT_NOT_REGISTERED}, false},
      {"byte count zero", L"data-size=0@2", 2, {kPid}, 0, 0, {}, false},
      {"byte count on a negative status", L"status=-1@2;data-size=8@2", 2, {kPid}, -1, 8, {}, false},
      {"garbage", L"garbage@2", 2, {kPid}, 0, 4, {garbage0}, false},
      {"garbage with a short count", L"garbage@1;data-size=3@1", 1, {5, 3}, 0, 3, {}, false},
      {"late answer is still the right one", L"answer-delay-ms=5000@5", 5, {kPid}, 0, 4, {RESULT_NOT_REGISTERED},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallArea area;
    ClientRegistry registry;
    RequestOutcome outcome = Exchange(area, registry, Options(c.options), c.command, c.inputs);
    EXPECT_FALSE(outcome.exitWithoutAnswer);
    EXPECT_EQ(area.Status(), c.status);
    EXPECT_EQ(area.DataSize(), c.dataSize);
    // Reads only as many bytes as the case lists values for. A declared count of 1057 with one
    // listed value reads 4 bytes, and a count of 3 with none reads 0, so an oversized count never
    // sets the length of the read.
    EXPECT_EQ(area.Values(std::min<uint32_t>(c.dataSize, 4 * static_cast<uint32_t>(c.values.size()))), c.values);
    if (c.status < 0) {
      // The first input is still at the front of the data field because the answer left that field
      // alone. This also holds when data-size makes the count 8.
      EXPECT_EQ(area.Values(4), std::vector<int32_t>{c.inputs[0]}) << "a negative status writes no values";
    }
    if (c.command == 0) {
      EXPECT_EQ(registry.IsRegistered(kPid), c.registers);
    }
    // The delay is checked as a number in the outcome; no time is measured here.
    EXPECT_EQ(outcome.delayMs, c.options.find(L"answer-delay-ms") != std::wstring::npos ? 5000u : 0u);
  }
}

TEST(RequestHandlerTest, GarbageFillsTheWholeDataField) {
  CallArea area;
  ClientRegistry registry;
  Exchange(area, registry, Options(L"garbage@1"), 1, {5, 3});
  // These fixed bytes pin the pattern itself. The loop below compares the area with GarbageByte,
  // so on its own it would not notice if that function changed.
  const uint8_t head[] = {0x5A, 0x01, 0xA8, 0x4F, 0xF6, 0x9D};
  EXPECT_EQ(0, std::memcmp(area.data() + DATA_OFFSET, head, sizeof head));
  for (uint32_t i = 0; i < DATA_CAPACITY; ++i) {
    // Stops at the first wrong byte, which keeps one fault from producing a message for every byte
    // of the field.
    ASSERT_EQ(area.data()[DATA_OFFSET + i], GarbageByte(i)) << "byte " << i;
  }
}

TEST(RequestHandlerTest, ExitDuringCallCarriesNothingOut) {
  CallArea area;
  ClientRegistry registry;
  // A connect is used because it would leave a trace in the registry if it were carried out.
  area.Request(0, {77, 1});
  RequestOutcome outcome = HandleRequest(area.data(), Options(L"exit-during-call@0"), registry);
  EXPECT_TRUE(outcome.exitWithoutAnswer);
  EXPECT_EQ(outcome.inputs, (std::vector<int32_t>{77, 1})) << "the inputs are still read for the trace";
  EXPECT_TRUE(registry.empty());
}

TEST(RequestHandlerTest, AnswerLayoutLeavesReservedBytesAlone) {
  CallArea area;
  ClientRegistry registry;
  // Every byte of these numbers differs, so a wrong byte order would show. The sum is 0x02030405,
  // stored as 05 04 03 02, and the difference 0x00010203, stored as 03 02 01 00. The bytes 0xEE
  // are those that neither request nor answer may touch, including the one right after the third
  // value.
  Exchange(area, registry, PlatformOptions(), 1, {0x01020304, 0x01010101});
  const uint8_t expected[] = {
      0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  // status
      0x0C, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  // size 12
      0x00, 0x00, 0x00, 0x00, 0x05, 0x04, 0x03, 0x02, 0x03, 0x02, 0x01, 0x00, 0xEE,                    // 0, sum, diff
  };
  EXPECT_EQ(0, std::memcmp(area.data(), expected, sizeof expected));
}

// The sample exchanges of the protocol document, byte for byte (reserved
// bytes left as the client had them).
TEST(RequestHandlerTest, DocumentedSampleExchanges) {
  struct Sample {
    const char* name;
    std::vector<uint8_t> request;  // offsets 0x00.., 0x10.., 0x20..
    std::vector<uint8_t> answer;
  };
  // Builds a full area of zeros and lays the three parts at their offsets; the first part is the
  // command in a request and the status in an answer.
  auto area = [](std::vector<uint8_t> status, std::vector<uint8_t> size, std::vector<uint8_t> data) {
    std::vector<uint8_t> bytes(CALL_AREA_SIZE, 0);
    std::copy(status.begin(), status.end(), bytes.begin() + COMMAND_STATUS_OFFSET);
    std::copy(size.begin(), size.end(), bytes.begin() + DATA_SIZE_OFFSET);
    std::copy(data.begin(), data.end(), bytes.begin() + DATA_OFFSET);
    return bytes;
  };
  // Numbers are little-endian: 6700 is 0x1A2C and appears as 2C 1A 00 00, and -3 appears as FD FF
  // FF FF. In the second sample 5 + (-3) gives 2 and 5 - (-3) gives 8.
  const Sample samples[] = {
      {"connect of process 6700, thread 6704",
       area({0x00, 0x00, 0x00, 0x00}, {0x08, 0x00, 0x00, 0x00}, {0x2C, 0x1A, 0x00, 0x00, 0x30, 0x1A, 0x00, 0x00}),
       area({0x00, 0x00, 0x00, 0x00}, {0x08, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00})},
      {"command 1 with 5 and -3",
       area({0x01, 0x00, 0x00, 0x00}, {0x08, 0x00, 0x00, 0x00}, {0x05, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF}),
       area({0x00, 0x00, 0x00, 0x00}, {0x0C, 0x00, 0x00, 0x00},
            {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00})},
  };
  // Shared by the samples, so the connect must be the first registration to receive session value
  // 1.
  ClientRegistry registry;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    std::vector<uint8_t> bytes = s.request;
    WriteAnswer(HandleRequest(bytes.data(), PlatformOptions(), registry), bytes.data());
    // The whole area is compared. This works because each answer is at least as long as its
    // request, 8 and 12 bytes against 8, so no old input bytes remain behind it.
    EXPECT_EQ(bytes, s.answer);
  }
}

}  // namespace
}  // namespace kiv::platform
