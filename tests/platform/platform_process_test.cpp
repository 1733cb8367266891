// The reference platform as a process, driven by a client that knows only
// the protocol. Each test runs its own copy of KivPlatform.exe from a scratch
// folder, so its object names are its own.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/module_path.h"
#include "format/object_names.h"
#include "harness/bare_client.h"
#include "harness/scratch_dir.h"
#include "packages/file_version.h"
#include "platform/exit_code.h"
#include "platform/platform_server.h"
#include "platform/request_handler.h"

namespace kiv::platform {
namespace {

using test::BareClient;
using test::CreatePresenceMutex;
using test::StartPlatform;
using test::WaitForExitCode;

// These are upper bounds for waiting, kept far above what a healthy platform needs. The checks
// that measure time use their own, smaller numbers, so raising a bound here does not weaken them.
constexpr DWORD kReadyTimeoutMs = 15000;
constexpr DWORD kExitTimeoutMs = 15000;
// Short timers so that the tests see the platform leave by itself.
const std::wstring kQuickTimers = L"check-interval-ms=50;idle-exit-ms=300;first-client-ms=20000";

// The folder comes from the running test module and the rest from a macro set by the build, so the
// result does not depend on the current directory. lexically_normal only folds the text of the
// path and never looks at the disk; a missing executable shows up later, when it is copied or its
// version is read.
std::filesystem::path BuiltPlatform() {
  const std::filesystem::path dir = std::filesystem::path(GetModulePath(nullptr)).parent_path();
  return (dir / KIV_PLATFORM_BIN_FROM_TEST / "KivPlatform.exe").lexically_normal();
}

// Installed packages are compared against the version of the copy beside the
// library, so a platform without a version resource could never be outranked.
TEST(PlatformBuild, CarriesTheProjectVersion) {
  // The empty wide literal in front joins with the macro by literal concatenation and makes the
  // whole a wide string. The macro must therefore expand to a string literal, not to a variable.
  EXPECT_EQ(GetFileVersionString(BuiltPlatform().wstring(), L'.'), L"" KIV_PLATFORM_VERSION);
}

// Gives each test a scratch folder with its own copy of the executable, and owns every process
// started through Start. Object names are formed from exePath_, so a client, a platform and a
// direct call of MakeObjectName meet only when all use the same value of it.
class PlatformProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { UseFolder(L"Kiv"); }

  // Places the platform copy in a folder of the scratch directory.
  void UseFolder(const std::wstring& folder) {
    // A second call moves exePath_ to another copy, while the trace stays at the root of the
    // scratch folder. Clients and platforms take exePath_ when they are made, so a test that wants
    // another folder must call this before creating either.
    std::filesystem::path target = scratch_.path() / folder / "KivPlatform.exe";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(BuiltPlatform(), target, std::filesystem::copy_options::overwrite_existing);
    exePath_ = target.wstring();
    tracePath_ = (scratch_.path() / "trace.txt").wstring();
  }

  // Every platform a test starts is gone before its folder is removed.
  void TearDown() override {
    // This only ends the processes; the handles stay in started_ until the fixture is destroyed.
    // Stop skips null handles and processes that have already left, so tests may stop a platform
    // themselves.
    for (const UniqueHandle& process : started_) Stop(process.get());
  }

  // Starts a platform that this fixture owns; options always carry the trace.
  HANDLE Start(const std::wstring& options, const std::wstring& arguments = L"--started-by-client") {
    // The trace option is put first and joined with a semicolon, so callers pass their options
    // without a leading one. A failed start is recorded but does not end the test: the null handle
    // is stored and returned like any other. The caller only borrows the handle and must not close
    // it.
    UniqueHandle process = StartPlatform(exePath_, arguments, L"trace=" + tracePath_ + L";" + options);
    EXPECT_TRUE(process) << "CreateProcessW failed: " << ::GetLastError();
    started_.push_back(std::move(process));
    return started_.back().get();
  }

  static void Stop(HANDLE process) {
    // A timeout of 0 makes this a poll: STILL_ACTIVE means the process has not ended yet, and any
    // other value means there is nothing left to kill.
    if (process != nullptr && WaitForExitCode(process, 0) == STILL_ACTIVE) {
      ::TerminateProcess(process, 99);
      // TerminateProcess only begins the termination. Without this wait the executable could still
      // be in use when the scratch folder is removed, and the old process could still hold its
      // named objects when the next platform of the same path starts.
      WaitForExitCode(process, kExitTimeoutMs);
    }
  }

  // The trace lines of one event kind ("start", "ready", "request", "drop",
  // "exit").
  std::vector<std::string> Trace(const std::string& event) const {
    // The file is read afresh on each call and gathers the lines of every platform the test has
    // started. A file that does not exist yet gives an empty result, because the first getline
    // fails.
    std::vector<std::string> lines;
    // Binary mode passes line ends through unchanged. A carriage return before the newline would
    // stay in the line and make the EndsWith checks fail.
    std::ifstream in(std::filesystem::path(tracePath_), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      // The first field is the time and is skipped; the second must equal the event as a whole
      // word. Matching lines are returned complete, with both fields still in front.
      std::string time, kind;
      fields >> time >> kind;
      if (kind == event) lines.push_back(line);
    }
    return lines;
  }

  // Connects pid with the bare client and expects the session value.
  void Connect(BareClient& client, int32_t pid, int32_t expectedSessionValue) {
    // The pid is sent as data, so a test can register a process other than itself. The fatal
    // assertion below leaves only this helper, not the calling test, which goes on with its next
    // statement.
    BareClient::Answer a = client.Call(0, {pid, static_cast<int32_t>(::GetCurrentThreadId())});
    ASSERT_TRUE(a.answered);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.dataSize, 8u);
    // The 8 bytes are two 32-bit values, the result and the session value. The outer parentheses
    // are needed because the macro would otherwise split its arguments at the comma inside the
    // braces.
    EXPECT_EQ(a.values, (std::vector<int32_t>{0, expectedSessionValue})) << "connect of " << pid;
  }

  static int32_t OwnPid() { return static_cast<int32_t>(::GetCurrentProcessId()); }

  // Declared before started_ and so destroyed after it: the process handles are closed before the
  // scratch directory goes.
  test::ScratchDir scratch_{"kiv-platform"};
  std::wstring exePath_;
  std::wstring tracePath_;
  std::vector<UniqueHandle> started_;
};

// Trace lines begin with a time that differs on each run, so tests compare their ends. The length
// check must come first: with a tail longer than the string the subtraction would wrap and compare
// would throw.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(PlatformProcessTest, ServesTheCommandsOfRegisteredClients) {
  // Both presence mutexes must last for the whole test. The platform checks every 50 ms and drops
  // a registered pid whose mutex is gone, after which the commands below would report it as not
  // registered.
  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  const int32_t otherPid = OwnPid() + 100003;  // stands for a second client process
  UniqueHandle otherPresence = CreatePresenceMutex(static_cast<uint32_t>(otherPid));
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  Start(kQuickTimers);
  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
  EXPECT_TRUE(client.PlatformMutexExists());

  Connect(client, OwnPid(), 1);
  Connect(client, otherPid, 2);
  // The repeated connect must give 1 again, not 3, because a session value belongs to the pid and
  // not to the call.
  Connect(client, OwnPid(), 1);

  struct Sum {
    int32_t a, b, sum, difference;
  };
  // The second case leaves the 32-bit range: INT32_MAX + 1 has to wrap to INT32_MIN, while the
  // difference stays ordinary. In the third, -7 - (-9) gives 2.
  for (const Sum& s : {Sum{5, 3, 8, 2}, Sum{INT32_MAX, 1, INT32_MIN, INT32_MAX - 1}, Sum{-7, -9, -16, 2}}) {
    BareClient::Answer a = client.Call(1, {s.a, s.b});
    ASSERT_TRUE(a.answered);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.values, (std::vector<int32_t>{0, s.sum, s.difference})) << s.a << ", " << s.b;
  }
  // This pid differs from both registered ones and never connects. Commands 2 to 7 must still
  // answer it, with the refusal carried as the result value in the data.
  const int32_t strangerPid = OwnPid() + 200003;
  for (int32_t command = 2; command <= 7; ++command) {
    SCOPED_TRACE("command " + std::to_string(command));
    EXPECT_EQ(client.Call(command, {OwnPid()}).values, std::vector<int32_t>{0});
    EXPECT_EQ(client.Call(command, {strangerPid}).values, std::vector<int32_t>{RESULT_NOT_REGISTERED});
  }

  struct Refused {
    const char* name;
    int32_t command;
    uint32_t dataSize;
    int32_t status;
  };
  // Each row breaks one rule at its edge: 1,057 is one byte more than the data field holds, 7
  // bytes cut the second of two 4-byte inputs short, and 8 is one past the last command.
  const Refused refusals[] = {
      {"byte count 1,057", 1, 1057, STATUS_BAD_REQUEST},
      {"byte count 0xFFFFFFFF", 1, 0xFFFFFFFFu, STATUS_BAD_REQUEST},
      {"inputs cut short", 1, 7, STATUS_BAD_REQUEST},
      {"unknown command", 8, 8, STATUS_UNKNOWN_COMMAND},
  };
  for (const Refused& r : refusals) {
    SCOPED_TRACE(r.name);
    // The inputs are the same in each case while the declared byte count is set apart from them,
    // so the count can contradict what was written.
    BareClient::Answer a = client.CallWithSize(r.command, {5, 3}, r.dataSize);
    ASSERT_TRUE(a.answered);
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(a.dataSize, 0u);
  }

  std::vector<std::string> starts = Trace("start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(starts[0].find(" by=client options=trace="), std::string::npos) << starts[0];
  std::vector<std::string> requests = Trace("request");
  // The sum is 3 connects, 3 additions, 6 commands with 2 pids each, and 4 refusals, 22 in all.
  // Refused requests are traced too, and a request served twice would raise the count.
  ASSERT_EQ(requests.size(), 3u + 3u + 12u + 4u);
  // Lines stand in the order of the calls, so index 1 is the connect of the second pid, and its
  // outputs end in that pid's session value, 2.
  EXPECT_TRUE(EndsWith(requests[1], " command=0 size=8 inputs=" + std::to_string(otherPid) + "," +
                                        std::to_string(::GetCurrentThreadId()) +
                                        " status=0 answer-size=8 outputs=0,2"))
      << requests[1];
  EXPECT_TRUE(EndsWith(requests.back(), " command=8 size=8 refused=unknown-command status=-2 answer-size=0"))
      << requests.back();
}

TEST_F(PlatformProcessTest, ItsReadyEventStaysSetForEveryWaiter) {
  // No client exists yet, so the platform creates the events and chooses
  // their kind.
  LARGE_INTEGER beforeStart{}, afterReady{};
  ::QueryPerformanceCounter(&beforeStart);
  // Empty arguments start the platform as if by hand. It must start before any BareClient is built
  // here, since a client brings the events into being itself.
  Start(kQuickTimers, L"");
  const std::wstring readyName = MakeObjectName(ObjectRole::kReadyEvent, exePath_);
  UniqueHandle firstWaiter = test::OpenEventWhenCreated(readyName, kReadyTimeoutMs);
  ASSERT_TRUE(firstWaiter);
  UniqueHandle secondWaiter(::OpenEventW(SYNCHRONIZE, FALSE, readyName.c_str()));
  ASSERT_TRUE(secondWaiter);
  ASSERT_EQ(::WaitForSingleObject(firstWaiter.get(), kReadyTimeoutMs), WAIT_OBJECT_0);
  ::QueryPerformanceCounter(&afterReady);
  // The stamp is this machine's performance counter, shared by all processes.
  std::vector<std::string> readies = Trace("ready");
  // The trace is read right after the ready event was seen, so the test needs the platform to have
  // written this line by then.
  ASSERT_EQ(readies.size(), 1u);
  const size_t stampAt = readies[0].find(" qpc=");
  ASSERT_NE(stampAt, std::string::npos) << readies[0];
  // The offset 5 is the length of " qpc=". stoll stops at the first character that is no digit, so
  // further fields may follow the number.
  const long long stamp = std::stoll(readies[0].substr(stampAt + 5));
  EXPECT_GT(stamp, beforeStart.QuadPart) << readies[0];
  EXPECT_LE(stamp, afterReady.QuadPart) << readies[0];
  // The wait above already succeeded on this event. An auto-reset event would have been cleared by
  // it, and these two polls would time out.
  EXPECT_EQ(::WaitForSingleObject(secondWaiter.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(::WaitForSingleObject(firstWaiter.get(), 0), WAIT_OBJECT_0);

  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  Connect(client, OwnPid(), 1);
  Connect(client, OwnPid(), 1);
  // Serving connects must not clear the event either, or a client arriving later would wait in
  // vain.
  EXPECT_TRUE(client.WaitReady(0));
}

TEST_F(PlatformProcessTest, LeavesWhenItsLastClientHasGone) {
  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  HANDLE process = Start(kQuickTimers);
  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
  Connect(client, OwnPid(), 1);

  // Many idle periods pass while the client's presence mutex exists.
  EXPECT_EQ(WaitForExitCode(process, 1500), STILL_ACTIVE);
  // Closing this handle makes the presence mutex disappear. The next check then drops the client,
  // and the platform leaves after being idle for 300 ms.
  presence.reset();
  EXPECT_EQ(WaitForExitCode(process, kExitTimeoutMs), static_cast<DWORD>(EXIT_CODE_NORMAL));

  EXPECT_FALSE(client.PlatformMutexExists());
  // The client still has the event open, so the event outlives the platform. If it stayed set, a
  // client would take a platform that has gone for one that is ready.
  EXPECT_FALSE(client.WaitReady(0)) << "the ready event is reset before the platform leaves";
  std::vector<std::string> drops = Trace("drop");
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_TRUE(EndsWith(drops[0], " client=" + std::to_string(OwnPid()))) << drops[0];
  std::vector<std::string> exits = Trace("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_TRUE(EndsWith(exits[0], " code=0 reason=idle")) << exits[0];
}

TEST_F(PlatformProcessTest, LeavesWhenNoClientComes) {
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  // Taken before the start, so the measured span includes process creation and can only be longer
  // than the platform's own 700 ms. That is why the test asserts a lower bound and no upper one.
  uint64_t started = ::GetTickCount64();
  HANDLE process = Start(L"check-interval-ms=50;first-client-ms=700");
  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
  // A request from a process that never registers does not keep it.
  EXPECT_EQ(client.Call(1, {5, 3}).values, (std::vector<int32_t>{0, 8, 2}));
  EXPECT_EQ(WaitForExitCode(process, kExitTimeoutMs), static_cast<DWORD>(EXIT_CODE_NORMAL));
  EXPECT_GE(::GetTickCount64() - started, 700u);
  std::vector<std::string> exits = Trace("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_TRUE(EndsWith(exits[0], " code=0 reason=no-client")) << exits[0];
}

TEST_F(PlatformProcessTest, SecondInstanceOfTheSamePathLeavesTheFirstAlone) {
  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  Start(kQuickTimers);
  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
  Connect(client, OwnPid(), 1);

  // It runs from the same path and so forms the same object names as the first; with another
  // folder the two would not meet.
  HANDLE second = Start(kQuickTimers);
  EXPECT_EQ(WaitForExitCode(second, kExitTimeoutMs), static_cast<DWORD>(EXIT_CODE_ALREADY_RUNNING));

  // The second instance must leave without resetting the shared ready event. The connect that
  // follows returns 1 again, which shows that the first platform kept its registrations.
  EXPECT_TRUE(client.WaitReady(0));
  Connect(client, OwnPid(), 1);
  EXPECT_EQ(client.Call(1, {5, 3}).values, (std::vector<int32_t>{0, 8, 2}));
  // Both instances write to the same trace file. There are two starts but one exit, because the
  // first is still running.
  EXPECT_EQ(Trace("start").size(), 2u);
  std::vector<std::string> exits = Trace("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_TRUE(EndsWith(exits[0], " code=2 reason=already-running")) << exits[0];
}

TEST_F(PlatformProcessTest, AcceptsItsCommandLineAndRefusesOthers) {
  struct Case {
    const char* name;
    std::wstring arguments;
    std::wstring options;
    DWORD exitCode;  // STILL_ACTIVE: becomes ready
  };
  const Case cases[] = {
      {"started by hand", L"", kQuickTimers, STILL_ACTIVE},
      {"unknown argument", L"--bogus", kQuickTimers, EXIT_CODE_BAD_ARGUMENTS},
      {"start parameter and more", L"--started-by-client extra", kQuickTimers, EXIT_CODE_BAD_ARGUMENTS},
      {"unparsable options", L"--started-by-client", L"status=1@9", EXIT_CODE_BAD_OPTIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareClient client(exePath_);
    ASSERT_TRUE(client.ok());
    HANDLE process = Start(c.options, c.arguments);
    if (c.exitCode == STILL_ACTIVE) {
      ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
      EXPECT_EQ(client.Call(1, {1, 1}).values, (std::vector<int32_t>{0, 2, 0}));
      std::vector<std::string> starts = Trace("start");
      ASSERT_FALSE(starts.empty());
      // The last start line is taken because all cases of this test share one trace file.
      EXPECT_NE(starts.back().find(" by=hand "), std::string::npos) << starts.back();
      // A platform killed here cannot reset its ready event. The event vanishes only when the
      // client, too, is destroyed at the end of this turn, and the next case relies on that when
      // it expects WaitReady(0) to fail.
      Stop(process);
    } else {
      EXPECT_EQ(WaitForExitCode(process, kExitTimeoutMs), c.exitCode);
      EXPECT_FALSE(client.PlatformMutexExists());
      EXPECT_FALSE(client.WaitReady(0));
    }
  }
}

TEST_F(PlatformProcessTest, BendsAnswersAsItsOptionsSay) {
  struct Case {
    const char* name;
    std::wstring options;
    int32_t command;
    bool answered;
    int32_t status;
    uint32_t dataSize;
    std::vector<int32_t> values;  // the whole values within min(dataSize, 1,056) bytes
  };
  const int32_t pid = OwnPid();
  // The number after @ is the command an option applies to. The connect before each call is
  // command 0, so it is answered normally in every case.
  const Case cases[] = {
      {"negative status", L"status=-1@3", 3, true, -1, 0, {}},
      {"result of its own", L"result=0x80004005@3", 3, true, 0, 4, {static_cast<int32_t>(0x80004005u)}},
      {"too few values", L"few-values@1", 1, true, 0, 8, {0, 8}},
      {"byte count 1,057", L"data-size=1057@4", 4, true, 0, 1057, {}},
      {"byte count 0xFFFFFFFF", L"data-size=0xFFFFFFFF@4", 4, true, 0, 0xFFFFFFFFu, {}},
      {"byte count 0", L"data-size=0@2", 2, true, 0, 0, {}},
      {"garbage", L"garbage@2", 2, true, 0, 4, {static_cast<int32_t>(0x4FA8015Au)}},
      {"exit during the call", L"exit-during-call@5", 5, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each turn builds its own presence, client and platform. The registry therefore starts empty,
    // and the connect below expects session value 1 every time.
    UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
    BareClient client(exePath_);
    ASSERT_TRUE(client.ok());
    HANDLE process = Start(kQuickTimers + L";" + c.options);
    ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
    Connect(client, pid, 1);
    std::vector<int32_t> inputs = c.command == 1 ? std::vector<int32_t>{5, 3} : std::vector<int32_t>{pid};
    BareClient::Answer a = client.Call(c.command, inputs);
    ASSERT_EQ(a.answered, c.answered);
    if (c.answered) {
      EXPECT_EQ(a.status, c.status);
      EXPECT_EQ(a.dataSize, c.dataSize);
      // The longest regular answer is 12 bytes, three values, and is compared in full. Larger
      // counts come from data-size, which changes the count and not the values, so only the first
      // value is checked.
      if (c.dataSize <= 12) {
        EXPECT_EQ(a.values, c.values);
      } else {
        EXPECT_EQ(a.values.at(0), 0) << "the result is still in front";
      }
      // The next turn starts a platform from the same path, which would leave as already running
      // if this one still lived.
      Stop(process);
    } else {
      EXPECT_EQ(WaitForExitCode(process, kExitTimeoutMs), static_cast<DWORD>(EXIT_CODE_EXIT_DURING_CALL));
      EXPECT_FALSE(client.PlatformMutexExists());
      std::vector<std::string> requests = Trace("request");
      ASSERT_FALSE(requests.empty());
      // A request that ends the process is traced up to its inputs, then with "exit" where status
      // and answer would stand.
      EXPECT_TRUE(EndsWith(requests.back(), " command=5 size=4 inputs=" + std::to_string(pid) + " exit"))
          << requests.back();
    }
    presence.reset();
  }
}

TEST_F(PlatformProcessTest, AnswersLateButWithTheRightAnswer) {
  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  client.sliceMs = 200;  // the client checks the platform mutex several times while it waits
  Start(kQuickTimers + L";answer-delay-ms=1500@5");
  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
  Connect(client, OwnPid(), 1);
  BareClient::Answer a = client.Call(5, {OwnPid()});
  ASSERT_TRUE(a.answered);
  // With slices of 200 ms the client looks at the mutex about seven times before the 1,500 ms are
  // over, and must not give up at any of them. The delay is bound to command 5, so the connect is
  // not slowed.
  EXPECT_GE(a.elapsedMs, 1500u);
  EXPECT_EQ(a.values, std::vector<int32_t>{0});
}

// Each answer goes out with the wait for the next request, and with a check
// due at almost every turn, also before the check: a request sent the moment
// an answer arrives is served once, in order, whichever way its answer left.
TEST_F(PlatformProcessTest, ServesBackToBackRequestsOnceEachWhileItsChecksRun) {
  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  Start(L"check-interval-ms=1;idle-exit-ms=300;first-client-ms=20000");
  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
  Connect(client, OwnPid(), 1);
  constexpr int32_t kCalls = 300;
  for (int32_t i = 0; i < kCalls; ++i) {
    BareClient::Answer a = client.Call(1, {i, 1}, kExitTimeoutMs);
    ASSERT_TRUE(a.answered) << "call " << i;
    // Sum and difference change with each call, so an answer left over from the previous one
    // cannot pass: call 0 must give 1 and -1, call 1 must give 2 and 0.
    ASSERT_EQ(a.values, (std::vector<int32_t>{0, i + 1, i - 1})) << "call " << i;
  }
  // One connect and 300 calls make 301 lines. A request served twice would add a line even where
  // the client saw correct values.
  EXPECT_EQ(Trace("request").size(), 1u + kCalls);
}

TEST_F(PlatformProcessTest, StartBehaviours) {
  {
    SCOPED_TRACE("exit at start creates nothing");
    // No client is built in this block, because a client creates the events itself and the open
    // calls below would then find them.
    HANDLE process = Start(L"exit-at-start");
    EXPECT_EQ(WaitForExitCode(process, kExitTimeoutMs), static_cast<DWORD>(EXIT_CODE_EXIT_AT_START));
    UniqueHandle ready(::OpenEventW(SYNCHRONIZE, FALSE, MakeObjectName(ObjectRole::kReadyEvent, exePath_).c_str()));
    EXPECT_FALSE(ready);
    UniqueHandle area(::OpenFileMappingW(FILE_MAP_READ, FALSE, MakeObjectName(ObjectRole::kCallArea, exePath_).c_str()));
    EXPECT_FALSE(area);
    // The count of 1 holds only while this block runs first, since the later blocks add their
    // start lines to the same file.
    EXPECT_EQ(Trace("start").size(), 1u);
  }
  {
    SCOPED_TRACE("never ready holds its mutex, then leaves");
    BareClient client(exePath_);
    ASSERT_TRUE(client.ok());
    HANDLE process = Start(L"never-ready;first-client-ms=1500");
    ASSERT_TRUE(test::WaitForPlatformMutex(exePath_, kReadyTimeoutMs));
    // The wait of 1,000 ms is shorter than the 1,500 ms the platform stays without a client, so it
    // should still hold its mutex at the next check.
    EXPECT_FALSE(client.WaitReady(1000));
    EXPECT_TRUE(client.PlatformMutexExists());
    EXPECT_EQ(WaitForExitCode(process, kExitTimeoutMs), static_cast<DWORD>(EXIT_CODE_NORMAL));
    EXPECT_FALSE(client.WaitReady(0));
  }
  {
    SCOPED_TRACE("ready after a delay");
    UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
    BareClient client(exePath_);
    ASSERT_TRUE(client.ok());
    Start(kQuickTimers + L";ready-delay-ms=1500");
    ASSERT_TRUE(test::WaitForPlatformMutex(exePath_, kReadyTimeoutMs));
    uint64_t mutexSeen = ::GetTickCount64();
    ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
    EXPECT_GE(::GetTickCount64() - mutexSeen, 1000u) << "about 1,500 ms less the time to see the mutex";
    Connect(client, OwnPid(), 1);
  }
}

TEST_F(PlatformProcessTest, AnswersARequestSentBeforeItStarted) {
  // A client that took a stale ready signal for the real one has already
  // written its request; the platform must not throw it away.
  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  ::SetEvent(client.readyEvent());
  // Send does not wait for an answer; Receive collects it below. The 8 is the byte count of the
  // two inputs.
  client.Send(0, {OwnPid(), 1}, 8);
  Start(kQuickTimers + L";ready-delay-ms=300");
  ASSERT_TRUE(test::WaitForPlatformMutex(exePath_, kReadyTimeoutMs));
  BareClient::Answer a = client.Receive(kReadyTimeoutMs);
  ASSERT_TRUE(a.answered);
  // Session value 1 shows that the early connect was really carried out, not just acknowledged.
  EXPECT_EQ(a.values, (std::vector<int32_t>{0, 1}));
}

// A platform that took a request and died leaves its client waiting; one of
// the same path started meanwhile by someone else (a watchdog, by hand)
// keeps that client waiting for as long as it lives, because the platform
// mutex exists again. Its refusal at start ends the wait before it is ready.
TEST_F(PlatformProcessTest, RefusesAtStartTheRequestAPredecessorDiedWith) {
  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  client.sliceMs = 30000;  // the new platform comes up between two checks of the mutex
  HANDLE first = Start(kQuickTimers + L";exit-during-call@5");
  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
  Connect(client, OwnPid(), 1);
  client.Send(5, {OwnPid()}, 4);
  // The first platform must be gone before the next one starts, or the second would leave as
  // already running and refuse nothing.
  ASSERT_EQ(WaitForExitCode(first, kExitTimeoutMs), static_cast<DWORD>(EXIT_CODE_EXIT_DURING_CALL));

  // The delay of 2,000 ms opens a gap between the refusal and the ready signal, in which the test
  // can see that one came without the other.
  Start(kQuickTimers + L";ready-delay-ms=2000", L"");
  BareClient::Answer refusal = client.Receive(kReadyTimeoutMs);
  ASSERT_TRUE(refusal.answered) << "still waiting for the request the first platform took";
  EXPECT_EQ(refusal.status, STATUS_LOST_REQUEST);
  EXPECT_EQ(refusal.dataSize, 0u);
  EXPECT_FALSE(client.WaitReady(0)) << "the refusal comes before ready";

  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs));
  // The test opens the response event itself so that it can poll for a second signal. A leftover
  // signal would make the client's next call take an old answer for its own.
  UniqueHandle response(
      ::OpenEventW(SYNCHRONIZE, FALSE, MakeObjectName(ObjectRole::kResponseEvent, exePath_).c_str()));
  ASSERT_TRUE(response);
  EXPECT_EQ(::WaitForSingleObject(response.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the response event was set more than once";
  // The value is 1 although this pid had registered before, because the registry died with the
  // first platform.
  Connect(client, OwnPid(), 1);
  EXPECT_EQ(client.Call(1, {5, 3}).values, (std::vector<int32_t>{0, 8, 2}));
  // The lost request was never carried out: its one line is the first
  // platform's.
  size_t lostLines = 0;
  // Each match adds 1. The spaces around the text keep a longer command number from matching.
  for (const std::string& line : Trace("request")) lostLines += line.find(" command=5 ") != std::string::npos;
  EXPECT_EQ(lostLines, 1u);
}

// An event that someone else created first keeps its creator's kind. A
// manual-reset request event left set would have the platform serve the
// same phantom request for as long as it runs, at a third of a core, into
// its trace.
TEST_F(PlatformProcessTest, LeavesWhenAnEventHasTheWrongKind) {
  struct Case {
    const char* name;
    ObjectRole role;
    BOOL manualReset;
    BOOL initiallySet;
  };
  const Case cases[] = {
      {"a manual-reset request event, set", ObjectRole::kRequestEvent, TRUE, TRUE},
      {"a manual-reset response event", ObjectRole::kResponseEvent, TRUE, FALSE},
      {"an auto-reset ready event", ObjectRole::kReadyEvent, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This handle must be made before the platform starts and stay open throughout the turn.
    // CreateEventW on an existing name opens the event and ignores the kind and state asked for,
    // so the platform gets the one made here.
    UniqueHandle squatter(
        ::CreateEventW(nullptr, c.manualReset, c.initiallySet, MakeObjectName(c.role, exePath_).c_str()));
    ASSERT_TRUE(squatter);
    HANDLE process = Start(kQuickTimers);
    EXPECT_EQ(WaitForExitCode(process, kExitTimeoutMs), static_cast<DWORD>(EXIT_CODE_NO_OBJECTS));
    // Does nothing when the platform has left as expected. If it has not, this keeps it from
    // disturbing the next case.
    Stop(process);
    EXPECT_TRUE(Trace("request").empty()) << "served a request nobody sent";
    std::vector<std::string> exits = Trace("exit");
    ASSERT_FALSE(exits.empty());
    EXPECT_TRUE(EndsWith(exits.back(), " code=4 reason=no-objects")) << exits.back();
    UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, MakePlatformMutexName(exePath_).c_str()));
    EXPECT_FALSE(mutex) << "the platform mutex outlived the platform";
  }
}

TEST_F(PlatformProcessTest, RunsFromANonAsciiFolder) {
  // SetUp has already placed a copy under "Kiv"; this call switches the test to a second one. The
  // client forms its names from exePath_ and the platform from its own path, so both must treat
  // these characters alike.
  UseFolder(L"Zo\u00EB \u5E73\u53F0");
  UniqueHandle presence = CreatePresenceMutex(::GetCurrentProcessId());
  BareClient client(exePath_);
  ASSERT_TRUE(client.ok());
  Start(kQuickTimers);
  ASSERT_TRUE(client.WaitReady(kReadyTimeoutMs)) << "the platform formed other names from its path";
  Connect(client, OwnPid(), 1);
}

}  // namespace
}  // namespace kiv::platform
