// The ten exported functions end to end: the test build of the library
// (kivclient_testhooks.dll) and the reference platform, copied into a folder
// of the test's own and loaded from there, so that the platform path and
// every kernel object named after it belong to this test alone.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "format/object_names.h"
#include "harness/client_app_folder.h"
#include "kivclient.h"

namespace kiv::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kUntouched = 0x0DDBA11;

using NoArgFn = KIVRESULT(KIVCLIENT_API*)();
using IntOutFn = KIVRESULT(KIVCLIENT_API*)(int32_t*);
using Command1Fn = KIVRESULT(KIVCLIENT_API*)(int32_t, int32_t, int32_t*, int32_t*);
using SetTimingsFn = void(WINAPI*)(uint32_t, uint32_t, uint32_t);

struct ClientApi {
  NoArgFn ClientInit = nullptr;
  NoArgFn ClientUninit = nullptr;
  IntOutFn ClientIsPlatformAlive = nullptr;
  Command1Fn ClientCommand1 = nullptr;
  IntOutFn ClientCommand2 = nullptr;
  NoArgFn ClientCommand3 = nullptr;
  IntOutFn ClientCommand4 = nullptr;
  NoArgFn ClientCommand5 = nullptr;
  IntOutFn ClientCommand6 = nullptr;
  NoArgFn ClientCommand7 = nullptr;
  SetTimingsFn KivTestSetSessionTimings = nullptr;

  // The commands that send the process id, by number.
  IntOutFn ValueOutCommand(int command) const {
    return command == 2 ? ClientCommand2 : command == 4 ? ClientCommand4 : ClientCommand6;
  }
  NoArgFn PlainCommand(int command) const {
    return command == 3 ? ClientCommand3 : command == 5 ? ClientCommand5 : ClientCommand7;
  }
};

template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn& target) {
  FARPROC proc = ::GetProcAddress(module, name);
  ASSERT_NE(proc, nullptr) << name;
  target = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

// One application folder with the library and (usually) the platform, the
// platform's test behaviours, and the library loaded from the folder.
class ClientApp {
 public:
  struct Options {
    std::wstring platformBehaviour;  // KIV_PLATFORM_OPTIONS items
    // A file that is no program stands in for the platform: every start
    // fails, and the session's names stay this folder's own.
    bool platformCannotStart = false;
  };

  explicit ClientApp(const Options& options) : folder_("kiv-api") {
    folder_.CopyIn(BuiltBinary(L"kivclient_testhooks.dll"));
    if (options.platformCannotStart) {
      folder_.WriteFile(L"KivPlatform.exe", "not a program\r\n");
    } else {
      folder_.CopyIn(BuiltBinary(L"KivPlatform.exe"));
    }
    // The machine's install history, which other tests rewrite, must not
    // choose another platform.
    folder_.PinLocalPlatform();
    std::wstring behaviour = L"trace=" + TracePath();
    if (!options.platformBehaviour.empty()) behaviour += L";" + options.platformBehaviour;
    behaviour_ = std::make_unique<ScopedEnvironmentVariable>(L"KIV_PLATFORM_OPTIONS", behaviour);
  }

  ~ClientApp() {
    // A session still referenced stays alive past FreeLibrary; the balance
    // is the test's business, and each test keeps it.
    module_.reset();
  }

  // Loads the library; fails the test when it or an export is missing.
  void Load() {
    module_ = UniqueModule(::LoadLibraryW((folder_ / L"kivclient_testhooks.dll").wstring().c_str()));
    ASSERT_TRUE(module_) << "LoadLibraryW error " << ::GetLastError();
    HMODULE m = module_.get();
    Resolve(m, "ClientInit", api.ClientInit);
    Resolve(m, "ClientUninit", api.ClientUninit);
    Resolve(m, "ClientIsPlatformAlive", api.ClientIsPlatformAlive);
    Resolve(m, "ClientCommand1", api.ClientCommand1);
    Resolve(m, "ClientCommand2", api.ClientCommand2);
    Resolve(m, "ClientCommand3", api.ClientCommand3);
    Resolve(m, "ClientCommand4", api.ClientCommand4);
    Resolve(m, "ClientCommand5", api.ClientCommand5);
    Resolve(m, "ClientCommand6", api.ClientCommand6);
    Resolve(m, "ClientCommand7", api.ClientCommand7);
    Resolve(m, "KivTestSetSessionTimings", api.KivTestSetSessionTimings);
  }

  // The path the library decides on: the platform beside the library.
  std::wstring PlatformPath() const { return (folder_ / L"KivPlatform.exe").wstring(); }
  std::wstring TracePath() const { return (folder_ / L"platform-trace.txt").wstring(); }

  // Waits until no process started from the folder runs any more, so that
  // the trace holds everything they wrote. Only for platforms that end by
  // themselves.
  void WaitForPlatformsToEnd() const {
    for (DWORD id : folder_.RunningProcesses()) {
      UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, id));
      if (process) ::WaitForSingleObject(process.get(), 20000);
    }
  }

  std::vector<std::string> TraceLines() const {
    std::vector<std::string> lines;
    std::ifstream in(std::filesystem::path(TracePath()), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
  int CountTrace(const std::string& fragment) const {
    int count = 0;
    for (const auto& line : TraceLines()) count += line.find(fragment) != std::string::npos ? 1 : 0;
    return count;
  }
  int Starts() const { return CountTrace(" start "); }
  int Requests(int command) const { return CountTrace(" command=" + std::to_string(command) + " "); }

  // True when a thread other than every caller can take the call lock now.
  bool CallLockIsFree() const {
    UniqueHandle lock(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, MakeCallLockName(PlatformPath()).c_str()));
    if (!lock) return false;
    DWORD outcome = WAIT_FAILED;
    std::thread probe([&] {
      outcome = ::WaitForSingleObject(lock.get(), 0);
      if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ::ReleaseMutex(lock.get());
    });
    probe.join();
    return outcome == WAIT_OBJECT_0;
  }

  int32_t Alive() const {
    int32_t alive = 7;
    EXPECT_EQ(api.ClientIsPlatformAlive(&alive), CLIENT_S_OK);
    return alive;
  }

  ClientApi api;

 private:
  ClientAppFolder folder_;
  std::unique_ptr<ScopedEnvironmentVariable> behaviour_;
  UniqueModule module_;
};

// Every command once, recording what it returned and whether its outputs
// were touched.
struct CommandOutcome {
  KIVRESULT result;
  int32_t out1;
  int32_t out2;
};
CommandOutcome RunCommand(const ClientApi& api, int command) {
  CommandOutcome o{0, kUntouched, kUntouched};
  if (command == 1) {
    o.result = api.ClientCommand1(30, 12, &o.out1, &o.out2);
  } else if (command % 2 == 0) {
    o.result = api.ValueOutCommand(command)(&o.out1);
  } else {
    o.result = api.PlainCommand(command)();
  }
  return o;
}

TEST(ClientApi, NullResultPointersAreRejectedBeforeAnythingElse) {
  ClientApp app({});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientApi& api = app.api;
  struct Case {
    const char* name;
    std::function<KIVRESULT(int32_t& other)> call;  // other: an output that must stay untouched
  };
  const std::vector<Case> cases = {
      {"ClientIsPlatformAlive(null)", [&](int32_t&) { return api.ClientIsPlatformAlive(nullptr); }},
      {"ClientCommand1 out1 null", [&](int32_t& other) { return api.ClientCommand1(1, 2, nullptr, &other); }},
      {"ClientCommand1 out2 null", [&](int32_t& other) { return api.ClientCommand1(1, 2, &other, nullptr); }},
      {"ClientCommand1 both null", [&](int32_t&) { return api.ClientCommand1(1, 2, nullptr, nullptr); }},
      {"ClientCommand2(null)", [&](int32_t&) { return api.ClientCommand2(nullptr); }},
      {"ClientCommand4(null)", [&](int32_t&) { return api.ClientCommand4(nullptr); }},
      {"ClientCommand6(null)", [&](int32_t&) { return api.ClientCommand6(nullptr); }},
  };
  auto checkAll = [&](const char* phase) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(phase) + ": " + c.name);
      int32_t other = kUntouched;
      EXPECT_EQ(c.call(other), CLIENT_E_INVALIDARG);
      EXPECT_EQ(other, kUntouched);
    }
  };

  checkAll("no session");
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  const int requestsBefore = app.CountTrace(" request ");
  checkAll("with a session");
  EXPECT_EQ(app.CountTrace(" request "), requestsBefore) << "a rejected call reached the platform";
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

TEST(ClientApi, WithoutASessionCommandsFailAndTouchNothing) {
  ClientApp app({});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientApi& api = app.api;
  auto checkNoSession = [&](const char* phase) {
    EXPECT_EQ(app.Alive(), 0) << phase;
    for (int command = 1; command <= 7; ++command) {
      SCOPED_TRACE(std::string(phase) + ": command " + std::to_string(command));
      CommandOutcome o = RunCommand(api, command);
      EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
      EXPECT_EQ(o.out1, kUntouched);
      EXPECT_EQ(o.out2, kUntouched);
    }
  };

  checkNoSession("before any ClientInit");
  EXPECT_EQ(app.Starts(), 0) << "nothing may start the platform before ClientInit";
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  checkNoSession("after the last ClientUninit");
}

TEST(ClientApi, ReferenceCountKeepsTheSessionUntilTheLastUninit) {
  ClientApp app({});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientApi& api = app.api;

  // An unbalanced uninit changes nothing: the next init still counts from 1.
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 0);

  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  EXPECT_EQ(app.Starts(), 1) << "a running, ready platform is not started again";
  EXPECT_EQ(app.Requests(0), 2) << "every ClientInit registers anew";

  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 1);
  EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);

  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 0);
  EXPECT_EQ(api.ClientCommand3(), CLIENT_E_CALL_FAILED);
}

TEST(ClientApi, CommandsCarryTheirArgumentsAndResults) {
  ClientApp app({});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientApi& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 1);

  int32_t out1 = kUntouched;
  int32_t out2 = kUntouched;
  EXPECT_EQ(api.ClientCommand1(1000, -58, &out1, &out2), CLIENT_S_OK);
  EXPECT_EQ(out1, 942);
  EXPECT_EQ(out2, 1058);

  // The first client of a fresh platform gets session value 1.
  for (int command = 2; command <= 7; ++command) {
    SCOPED_TRACE("command " + std::to_string(command));
    CommandOutcome o = RunCommand(api, command);
    EXPECT_EQ(o.result, CLIENT_S_OK);
    EXPECT_EQ(o.out1, command % 2 == 0 ? 1 : kUntouched);
    EXPECT_EQ(app.CountTrace(" command=" + std::to_string(command) + " size=4 inputs=" +
                             std::to_string(::GetCurrentProcessId()) + " "),
              1);
  }
  EXPECT_EQ(app.CountTrace(" command=0 size=8 inputs=" + std::to_string(::GetCurrentProcessId()) + "," +
                           std::to_string(::GetCurrentThreadId()) + " "),
            1);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

TEST(ClientApi, PlatformResultsArePassedOnUnchanged) {
  ClientApp app({L"result=0x80004005@3;result=7@1;result=-2@2;result=0x40000001@7"});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientApi& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
  struct Case {
    int command;
    KIVRESULT result;
    int32_t out1;
    int32_t out2;
  };
  for (const Case& c : {Case{3, static_cast<KIVRESULT>(0x80004005), kUntouched, kUntouched},
                        Case{1, 7, 42, 18},
                        // The session value is stored whatever the result.
                        Case{2, -2, 1, kUntouched},
                        Case{7, 0x40000001, kUntouched, kUntouched}}) {
    SCOPED_TRACE("command " + std::to_string(c.command));
    CommandOutcome o = RunCommand(api, c.command);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.out1, c.out1);
    EXPECT_EQ(o.out2, c.out2);
  }
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

TEST(ClientApi, FailedExchangesLeaveOutputsAsTheAnswerLeftThem) {
  struct Case {
    const char* name;
    const wchar_t* behaviour;
    int command;
    int32_t out1;
    int32_t out2;
  };
  const Case cases[] = {
      {"negative status, command 1", L"status=-1@1", 1, kUntouched, kUntouched},
      {"negative status, command 2", L"status=-1@2", 2, kUntouched, kUntouched},
      {"negative status, command 5", L"status=-5@5", 5, kUntouched, kUntouched},
      {"short answer stores what was present", L"few-values@1", 1, 42, kUntouched},
      {"short answer, command 6", L"few-values@6", 6, kUntouched, kUntouched},
      {"data_size past the data field", L"data-size=1057@4", 4, kUntouched, kUntouched},
      {"data_size far past the area", L"data-size=0xFFFFFFF0@1", 1, kUntouched, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientApp app({c.behaviour});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientApi& api = app.api;
    ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);
    CommandOutcome o = RunCommand(api, c.command);
    EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
    EXPECT_EQ(o.out1, c.out1);
    EXPECT_EQ(o.out2, c.out2);
    // A failed exchange leaves the session as it was.
    EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);
    EXPECT_TRUE(app.CallLockIsFree());
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  }
}

// A kernel object that takes one of the session's names before the session
// is built. An object of another kind is refused on every system; a section
// smaller than the call area is not among the cases, because Wine rounds it
// up to a whole page and maps the area from it.
using Squatter = std::function<UniqueHandle(const std::wstring& platformPath)>;

TEST(ClientApi, AFailedInitialisationFailsEveryCallUntilAllReferencesAreGone) {
  struct Case {
    const char* name;
    Squatter squat;
  };
  const Case cases[] = {
      {"a mutex under the call area's name",
       [](const std::wstring& path) {
         return UniqueHandle(
             ::CreateMutexW(nullptr, FALSE, MakeObjectName(ObjectRole::kCallArea, path).c_str()));
       }},
      {"a mutex under the response event's name",
       [](const std::wstring& path) {
         return UniqueHandle(
             ::CreateMutexW(nullptr, FALSE, MakeObjectName(ObjectRole::kResponseEvent, path).c_str()));
       }},
      {"a mutex under the request event's name",
       [](const std::wstring& path) {
         return UniqueHandle(
             ::CreateMutexW(nullptr, FALSE, MakeObjectName(ObjectRole::kRequestEvent, path).c_str()));
       }},
      {"an event under the call lock's name",
       [](const std::wstring& path) {
         return UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, MakeCallLockName(path).c_str()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientApp app({});
    UniqueHandle squatter = c.squat(app.PlatformPath());
    ASSERT_TRUE(squatter);
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientApi& api = app.api;

    EXPECT_EQ(api.ClientInit(), CLIENT_E_NOT_INITIALIZED);
    for (int command = 1; command <= 7; ++command) {
      SCOPED_TRACE("command " + std::to_string(command));
      CommandOutcome o = RunCommand(api, command);
      EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
      EXPECT_EQ(o.out1, kUntouched);
      EXPECT_EQ(o.out2, kUntouched);
    }
    EXPECT_EQ(app.Alive(), 0);
    // The failed session stays while it is referenced, even once the name
    // is free again.
    squatter.reset();
    EXPECT_EQ(api.ClientInit(), CLIENT_E_NOT_INITIALIZED);
    EXPECT_EQ(app.Starts(), 0);

    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientInit(), CLIENT_S_OK) << "the next session is built afresh";
    EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  }
}

TEST(ClientApi, PlatformEndingWhileACallWaitsFailsItAboutOneSecondLater) {
  ClientApp app({L"exit-during-call@5"});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientApi& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);

  // The shipped answer slice of 1,000 ms bounds the wait after the platform
  // has gone.
  const auto start = Clock::now();
  EXPECT_EQ(api.ClientCommand5(), CLIENT_E_CALL_FAILED);
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LE(elapsed, std::chrono::milliseconds(2500));
  EXPECT_TRUE(app.CallLockIsFree());
  EXPECT_EQ(app.Alive(), 0);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

TEST(ClientApi, BusyPlatformIsWaitedFor) {
  ClientApp app({L"answer-delay-ms=3000@5"});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientApi& api = app.api;
  ASSERT_EQ(api.ClientInit(), CLIENT_S_OK);

  const auto start = Clock::now();
  EXPECT_EQ(api.ClientCommand5(), CLIENT_S_OK);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
}

TEST(ClientApi, ConnectStartsThePlatformOnlyWhileItsMutexIsAbsent) {
  struct Case {
    const char* name;
    ClientApp::Options app;
    uint32_t readyWaitMs;
    KIVRESULT result;
    int starts;
    int32_t aliveAfterInit;
    bool platformEndsByItself;
  };
  const Case cases[] = {
      // Each wait must outlast the platform's own start, or the next try
      // rightly finds its mutex still absent.
      {"never ready, keeps its mutex: one start", {L"never-ready;first-client-ms=never"}, 2000,
       CLIENT_E_PLATFORM_NOT_READY, 1, 1, false},
      {"ends at once: started for every wait", {L"exit-at-start"}, 300, CLIENT_E_PLATFORM_NOT_READY, 3, 0, true},
      {"cannot be started", {L"", true}, 300, CLIENT_E_PLATFORM_NOT_READY, 0, 0, true},
      {"ready within the second wait: one start", {L"ready-delay-ms=2500"}, 2000, CLIENT_S_OK, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientApp app(c.app);
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientApi& api = app.api;
    api.KivTestSetSessionTimings(c.readyWaitMs, 3, 1000);

    const auto start = Clock::now();
    EXPECT_EQ(api.ClientInit(), c.result);
    const auto elapsed = Clock::now() - start;
    if (c.result == CLIENT_E_PLATFORM_NOT_READY) {
      EXPECT_GE(elapsed, std::chrono::milliseconds(3 * c.readyWaitMs - 50));
      EXPECT_EQ(app.Requests(0), 0);
    } else {
      EXPECT_GE(elapsed, std::chrono::milliseconds(c.readyWaitMs));
      EXPECT_EQ(app.Requests(0), 1);
    }
    // The reference is taken whatever the result: the session is there.
    EXPECT_EQ(app.Alive(), c.aliveAfterInit);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    EXPECT_EQ(app.Alive(), 0);

    // A platform still running has written its start line: it is alive or
    // it was ready.
    if (c.platformEndsByItself) app.WaitForPlatformsToEnd();
    EXPECT_EQ(app.Starts(), c.starts);
  }
}

}  // namespace
}  // namespace kiv::test
