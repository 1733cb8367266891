// The library's trace (KIV_CLIENT_TRACE), end to end: the built library in
// an application folder of the test's own, against the reference platform.
// Each case reads back the lines the session appended, with every line's
// stamp checked, and names the lines a kind of event must write.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/ansi_text.h"
#include "base/unique_handle.h"
#include "config/fixed_names.h"
#include "config/use_kiv_file.h"
#include "format/object_names.h"
#include "kivclient.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
  return bytes;
}

// A path as the trace quotes it; the test folders hold no quote or control
// character.
std::string Quoted(const std::wstring& path) { return "\"" + Utf8(path) + "\""; }

// The application folder with KIV_CLIENT_TRACE naming a file in it; set
// before the library is loaded, so the session reads it when it is built.
class TracedClient {
 public:
  explicit TracedClient(const LoadedClient::Options& options)
      : app(options), path_(app.folder() / L"client-trace.txt"), variable_(L"KIV_CLIENT_TRACE", path_.wstring()) {}

  // The lines appended so far without their stamps. Each stamp must be
  // "YYYY-MM-DDTHH:MM:SS.mmmZ <this process> <thread> " and each line must
  // end in LF alone.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(path_)) return lines;
    const std::string text = ReadWholeFile(path_);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line is cut";
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (\d+) \d+ (.*))");
    const std::string pid = std::to_string(::GetCurrentProcessId());
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      std::smatch parts;
      if (!std::regex_match(line, parts, stamp)) {
        ADD_FAILURE() << "no stamp: " << line;
        continue;
      }
      EXPECT_EQ(parts[1].str(), pid) << line;
      lines.push_back(parts[2].str());
    }
    return lines;
  }

  LoadedClient app;

 private:
  std::filesystem::path path_;
  ScopedEnvironmentVariable variable_;
};

// The lines from index from on.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, size_t from) {
  return std::vector<std::string>(lines.begin() + static_cast<ptrdiff_t>(std::min(from, lines.size())), lines.end());
}

// Each pattern matches a whole line, in this order, with any lines between;
// returns the submatches of the patterns' first groups.
std::vector<std::string> ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
  std::vector<std::string> firstGroups;
  size_t next = 0;
  for (const std::string& pattern : patterns) {
    const std::regex wanted(pattern);
    std::smatch parts;
    while (next < lines.size() && !std::regex_match(lines[next], parts, wanted)) ++next;
    if (next == lines.size()) {
      std::string all;
      for (const std::string& line : lines) all += "\n  " + line;
      ADD_FAILURE() << "no line matching " << pattern << " (in order) among:" << all;
      return firstGroups;
    }
    firstGroups.push_back(parts.size() > 1 ? parts[1].str() : std::string());
    ++next;
  }
  return firstGroups;
}

std::string RegexEscaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// What kivctl explain prints for the folder on stdout, without carriage
// returns: the one "kivctl: " line that a failed decision adds on stderr
// (captured into the same file) is left out.
std::string ExplainOutput(const LoadedClient& app) {
  ChildProcess kivctl(BuiltBinary(L"kivctl.exe"), {L"explain", L"--dir", app.folder().path().wstring()},
                      app.folder() / L"explain-output.txt");
  EXPECT_TRUE(kivctl.Wait(60000));
  std::string text = kivctl.Output();
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  const size_t error = text.rfind("kivctl: ");
  if (error != std::string::npos && (error == 0 || text[error - 1] == '\n')) text.erase(error);
  return text;
}

// The trace's decision and names lines, their prefixes dropped, are what
// kivctl explain prints for the same folder: the same code writes both. The
// decision may take the first choice or fall back; explain alone ends with
// a line saying what to change.
TEST(ClientTrace, DecisionAndObjectNamesAreTheLinesOfKivctlExplain) {
  struct Case {
    const char* name;
    // Applied to the folder before the library is loaded.
    void (*arrange)(const LoadedClient& app);
    KIVRESULT init;
    const char* result;  // the decision's result line
    // Text of explain's closing "to change:" line; null when it has none.
    const char* change;
  };
  const Case cases[] = {
      {"the copy beside the library, by the switch", [](const LoadedClient&) {}, CLIENT_S_OK,
       "result: the local platform switch decides; the platform executable exists", nullptr},
      // The session names its objects after the stored path and starts it;
      // the result line must say so, as explain does.
      {"a pin to a missing file and no copy beside",
       [](const LoadedClient& app) {
         std::filesystem::remove(app.PlatformPath());
         std::filesystem::remove(app.folder() / kSettingsFileName);
         const std::wstring pinned = (app.folder() / L"missing" / L"KivPlatform.exe").wstring();
         const std::vector<uint8_t> bytes = EncodeUseKivFile(WideToAnsi(pinned));
         app.folder().WriteFile(kUseKivFileName, std::string(bytes.begin(), bytes.end()));
       },
       CLIENT_E_PLATFORM_NOT_READY,
       "result: no existing platform executable; the session still names its objects after the path, which "
       "holds the stored path",
       "the use-Kiv file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracedClient traced({L"kivclient.dll", L""});
    c.arrange(traced.app);
    ASSERT_NO_FATAL_FAILURE(traced.app.Load());
    ASSERT_EQ(traced.app.api.ClientInit(), c.init);
    ASSERT_EQ(traced.app.api.ClientUninit(), CLIENT_S_OK);

    std::string decision;
    std::string names;
    for (const std::string& line : traced.Lines()) {
      if (line.rfind("decision ", 0) == 0) decision += line.substr(9) + "\n";
      if (line.rfind("names ", 0) == 0) names += line.substr(6) + "\n";
    }
    std::string explained = ExplainOutput(traced.app);
    const size_t changeStart = explained.rfind("\nto change: ");
    if (c.change == nullptr) {
      EXPECT_EQ(changeStart, std::string::npos) << explained;
    } else {
      ASSERT_NE(changeStart, std::string::npos) << explained;
      const std::string change = explained.substr(changeStart + 1);
      EXPECT_NE(change.find(c.change), std::string::npos) << change;
      EXPECT_EQ(change.find('\n'), change.size() - 1) << "not one line, or not the last: " << change;
      explained.erase(changeStart + 1);
    }
    const size_t namesStart = explained.find("platform path: ");
    ASSERT_NE(namesStart, std::string::npos) << explained;
    EXPECT_EQ(names, explained.substr(namesStart));
    EXPECT_EQ(decision, explained.substr(0, namesStart));
    EXPECT_NE(decision.find(std::string("\n") + c.result + "\n"), std::string::npos) << decision;
  }
}

TEST(ClientTrace, ConnectWritesEachStartReadyWaitAndCommandZero) {
  TracedClient traced({L"kivclient.dll", L""});
  ASSERT_NO_FATAL_FAILURE(traced.app.Load());
  ASSERT_EQ(traced.app.api.ClientInit(), CLIENT_S_OK);
  ASSERT_EQ(traced.app.api.ClientUninit(), CLIENT_S_OK);

  const std::string path = RegexEscaped(Quoted(traced.app.PlatformPath()));
  const std::string commandLine = RegexEscaped("\"\\\"" + Utf8(traced.app.PlatformPath()) + "\\\" " +
                                               Utf8(kPlatformStartParameter) + "\"");
  const std::vector<std::string> groups = ExpectInOrder(
      traced.Lines(), {"session built", "connect try=1 of=3 platform-mutex=absent",
                       "start path=" + path + " command-line=" + commandLine + " result=started process-id=(\\d+)",
                       "ready result=ready ms=\\d+", "call command=0 result=0x0 session-value=-?\\d+",
                       "session destroyed"});
  ASSERT_EQ(groups.size(), 6u);
  // The process id is the platform's own, as its trace records its start.
  EXPECT_EQ(traced.app.CountTrace(" start pid=" + groups[2] + " "), 1u);
}

// Connects that end without a ready platform, with short waits (long
// enough for a started platform to take its mutex within the first try):
// every try writes what it met, and the connect why it failed.
TEST(ClientTrace, ConnectThatFailsWritesEveryTryAndWhy) {
  struct Case {
    const char* name;
    LoadedClient::Options app;
    std::vector<std::string> lines;
    bool removePlatform = false;  // the folder keeps no KivPlatform.exe
    // Long where the wait must end by the platform's exit, not time out,
    // however slowly a loaded machine starts it.
    uint32_t readyTimeoutMs = 1500;
  };
  const std::string started = "start path=.* result=started process-id=\\d+";
  const std::string notAProgram = "start path=.* result=failed error=193 \\(ERROR_BAD_EXE_FORMAT\\)";
  const Case cases[] = {
      {"never ready: each try times out",
       {L"kivclient_testhooks.dll", L"never-ready"},
       {"connect try=1 of=2 platform-mutex=absent", started, "ready result=timeout ms=(\\d+)",
        "connect try=2 of=2 platform-mutex=present", "ready result=timeout ms=\\d+", "connect failed reason=not-ready"}},
      {"ends at start: no platform can become ready",
       {L"kivclient_testhooks.dll", L"exit-at-start"},
       {"connect try=1 of=2 platform-mutex=absent", started, "ready result=no-platform ms=\\d+",
        "connect try=2 of=2 platform-mutex=absent", started, "ready result=no-platform ms=\\d+",
        "connect failed reason=not-ready"},
       false,
       20000},
      // The error number comes with its name, which ends the line.
      {"not a program: each start fails",
       {L"kivclient_testhooks.dll", L"", true},
       {"connect try=1 of=2 platform-mutex=absent", notAProgram, "connect try=2 of=2 platform-mutex=absent",
        notAProgram, "connect failed reason=not-ready"}},
      {"no platform anywhere: nothing is named or tried",
       {L"kivclient_testhooks.dll", L""},
       {"session not-built reason=no-platform-path"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracedClient traced(c.app);
    if (c.removePlatform) std::filesystem::remove(traced.app.PlatformPath());
    ASSERT_NO_FATAL_FAILURE(traced.app.Load());
    ASSERT_TRUE(traced.app.SetSessionTimings(c.readyTimeoutMs, 2, 50));
    EXPECT_EQ(traced.app.api.ClientInit(), CLIENT_E_PLATFORM_NOT_READY);
    const std::vector<std::string> lines = traced.Lines();
    const std::vector<std::string> groups = ExpectInOrder(lines, c.lines);
    if (c.lines.size() > 2 && c.lines[2].rfind("ready result=timeout", 0) == 0 && groups.size() > 2) {
      EXPECT_GE(std::stoul(groups[2]), 1500u) << "the wait written is not the wait made";
    }
    for (const std::string& line : lines) {
      if (c.app.platformCannotStart) {
        EXPECT_NE(line.rfind("ready ", 0), 0u) << line;
      }
      if (c.removePlatform) {
        EXPECT_EQ(line.find("connect"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(traced.app.api.ClientUninit(), CLIENT_S_OK);
  }
}

// A call that fails writes one line with its command and why; command 0
// fails the same way inside ClientInit.
TEST(ClientTrace, FailedCallWritesItsCommandAndReason) {
  struct Case {
    const char* name;
    const wchar_t* behaviour;
    int command;
    const char* line;
  };
  const Case cases[] = {
      {"negative status", L"status=-5@3", 3, "call command=3 failed reason=negative-status"},
      {"answer too large", L"data-size=0xFFFFFFFF@2", 2, "call command=2 failed reason=answer-too-large"},
      {"answer too short", L"data-size=0@2", 2, "call command=2 failed reason=answer-too-short"},
      {"platform gone during the call", L"exit-during-call@5", 5, "call command=5 failed reason=platform-gone"},
      {"command 0 refused", L"status=-1@0", 0, "call command=0 failed reason=negative-status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracedClient traced({L"kivclient_testhooks.dll", c.behaviour});
    ASSERT_NO_FATAL_FAILURE(traced.app.Load());
    ASSERT_TRUE(traced.app.SetSessionTimings(20000, 1, 50));
    size_t before = 0;
    if (c.command != 0) {
      ASSERT_EQ(traced.app.api.ClientInit(), CLIENT_S_OK);
      before = traced.Lines().size();
    }
    EXPECT_EQ(RunCommand(traced.app.api, c.command).result, CLIENT_E_CALL_FAILED);
    const std::vector<std::string> added = LinesFrom(traced.Lines(), before);
    if (c.command == 0) {
      ExpectInOrder(added, {"ready result=ready ms=\\d+", c.line});
      EXPECT_EQ(added.back(), c.line);
      traced.app.api.ClientUninit();
    } else {
      EXPECT_EQ(added, std::vector<std::string>{c.line});
      EXPECT_EQ(traced.app.api.ClientUninit(), CLIENT_S_OK);
    }
  }
}

// The trace may stay on in production: calls that succeed add nothing.
TEST(ClientTrace, SucceedingCallsWriteNothing) {
  TracedClient traced({L"kivclient.dll", L""});
  ASSERT_NO_FATAL_FAILURE(traced.app.Load());
  ASSERT_EQ(traced.app.api.ClientInit(), CLIENT_S_OK);
  const std::vector<std::string> afterInit = traced.Lines();
  ASSERT_FALSE(afterInit.empty());
  for (int command = 1; command <= 7; ++command) {
    SCOPED_TRACE("command " + std::to_string(command));
    EXPECT_EQ(RunCommand(traced.app.api, command).result, CLIENT_S_OK);
  }
  EXPECT_EQ(traced.app.Alive(), 1);
  EXPECT_EQ(traced.Lines(), afterInit);
  EXPECT_EQ(traced.app.api.ClientUninit(), CLIENT_S_OK);
}

// A thread that ends holding the call lock leaves it abandoned; the next
// call takes it, writes that and what it found of the ended holder's
// exchange (nothing was sent, so nothing came within its wait), and is
// answered as usual. The test library's short slice keeps that wait short.
TEST(ClientTrace, AbandonedCallLockIsWrittenByTheCallThatTakesIt) {
  TracedClient traced({L"kivclient_testhooks.dll", L""});
  ASSERT_NO_FATAL_FAILURE(traced.app.Load());
  ASSERT_TRUE(traced.app.SetSessionTimings(60000, 3, 100));
  ASSERT_EQ(traced.app.api.ClientInit(), CLIENT_S_OK);
  const size_t before = traced.Lines().size();

  const std::wstring lockName = MakeObjectName(ObjectRole::kCallLock, traced.app.PlatformPath());
  UniqueHandle lock(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, lockName.c_str()));
  ASSERT_TRUE(lock);
  DWORD taken = WAIT_FAILED;
  std::thread([&] { taken = ::WaitForSingleObject(lock.get(), 5000); }).join();
  ASSERT_EQ(taken, WAIT_OBJECT_0);

  EXPECT_EQ(RunCommand(traced.app.api, 3).result, CLIENT_S_OK);
  EXPECT_EQ(RunCommand(traced.app.api, 7).result, CLIENT_S_OK);
  EXPECT_EQ(LinesFrom(traced.Lines(), before), std::vector<std::string>{"lock abandoned command=3 settled=nothing-came"});
  EXPECT_EQ(traced.app.api.ClientUninit(), CLIENT_S_OK);
}

// A trace that cannot be opened, or a value that is not a fully qualified
// path, leaves the trace off and the application working.
TEST(ClientTrace, UnusableTracePathLeavesTheLibraryWorkingAndWritesNothing) {
  struct Case {
    const char* name;
    std::wstring value;  // "<folder>" stands for the application folder
    std::filesystem::path mustNotExist;
  };
  const Case cases[] = {
      {"a folder", L"<folder>", {}},
      {"a file in a missing folder", L"<folder>\\missing\\trace.txt", L"missing"},
      {"a relative path", L"kiv-relative-client-trace.txt",
       std::filesystem::current_path() / L"kiv-relative-client-trace.txt"},
      {"empty", L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app({L"kivclient.dll", L""});
    std::wstring value = c.value;
    if (value.rfind(L"<folder>", 0) == 0) value.replace(0, 8, app.folder().path().wstring());
    ScopedEnvironmentVariable variable(L"KIV_CLIENT_TRACE", value);
    ASSERT_NO_FATAL_FAILURE(app.Load());
    EXPECT_EQ(app.api.ClientInit(), CLIENT_S_OK);
    EXPECT_EQ(RunCommand(app.api, 7).result, CLIENT_S_OK);
    EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
    if (!c.mustNotExist.empty()) {
      const std::filesystem::path path =
          c.mustNotExist.is_absolute() ? c.mustNotExist : app.folder().path() / c.mustNotExist;
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
  }
}

// A trace target whose writes can block the caller is never written to: a
// FIFO nobody reads (Wine opens it as a pipe, whose writes block once its
// buffer is full) and the NUL device are no disk files, so the trace is
// off. 2,000 refused calls, each of which would write a line, then return
// within seconds; before, they never returned.
TEST(ClientTrace, TargetThatCanBlockIsNeverWritten) {
  struct Case {
    const char* name;
    std::wstring path;
  };
  std::vector<Case> cases = {{"the NUL device", L"C:\\NUL"}};
#ifdef KIV_TEST_TRACE_FIFO
  cases.push_back({"a FIFO nobody reads", std::filesystem::path(KIV_TEST_TRACE_FIFO).make_preferred().wstring()});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app({L"kivclient_testhooks.dll", L"status=-5@3"});
    ScopedEnvironmentVariable variable(L"KIV_CLIENT_TRACE", c.path);
    ASSERT_NO_FATAL_FAILURE(app.Load());
    ASSERT_TRUE(app.SetSessionTimings(20000, 1, 50));
    ASSERT_EQ(app.api.ClientInit(), CLIENT_S_OK);
    std::atomic<int> refused{0};
    std::thread caller([&] {
      for (int i = 0; i < 2000; ++i) {
        if (RunCommand(app.api, 3).result == CLIENT_E_CALL_FAILED) ++refused;
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (refused.load() < 2000 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (refused.load() < 2000) {
      // The caller is held inside the library, which cannot be unloaded
      // under it.
      ADD_FAILURE() << "only " << refused.load() << " of 2,000 refused calls returned within 60 s";
      std::fflush(stdout);
      ::TerminateProcess(::GetCurrentProcess(), 1);
    }
    caller.join();
    EXPECT_EQ(app.api.ClientUninit(), CLIENT_S_OK);
  }
}

}  // namespace
}  // namespace kiv::test
