// Several client processes, each with several threads, share one platform
// through the real kivclient.dll: every answer must reach the caller that
// asked for it, and no call may fail.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "harness/client_app_folder.h"

namespace kiv::test {
namespace {

constexpr int kProcesses = 2;
constexpr int kThreadsPerProcess = 8;
constexpr int kCommand1CallsPerThread = 150;
// Each ClientCommand1 call is followed by one of commands 2 to 7.
constexpr int kCallsPerProcess = kThreadsPerProcess * kCommand1CallsPerThread * 2;

TEST(MultiClient, ConcurrentProcessesAndThreadsEachGetTheirOwnAnswers) {
  // The platform holds its trace open until the folder ends it, so the
  // outputs must outlive the folder.
  ScratchDir outputs("kiv-multi-client-out");
  ClientAppFolder app("kiv-multi-client");
  app.CopyIn(BuiltBinary(L"kivclient.dll"));
  app.CopyIn(BuiltBinary(L"KivPlatform.exe"));
  app.PinLocalPlatform();
  const auto trace = outputs.path() / "platform-trace.txt";
  // Inherited by the clients and through them by the platform they start,
  // which stays after they have gone until the folder ends it.
  ScopedEnvironmentVariable platformOptions(L"KIV_PLATFORM_OPTIONS", L"idle-exit-ms=never;trace=" + trace.wstring());

  // Both processes find the platform absent and race to start it; the call
  // lock lets one start it and the other wait for ready.
  auto started = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<ChildProcess>> clients;
  for (int i = 0; i < kProcesses; ++i) {
    clients.push_back(std::make_unique<ChildProcess>(
        HelperProgram(L"kiv_multi_client.exe"),
        std::vector<std::wstring>{app.path().wstring(), std::to_wstring(kThreadsPerProcess),
                                  std::to_wstring(kCommand1CallsPerThread)},
        outputs.path() / ("client" + std::to_string(i) + ".txt")));
  }

  std::set<std::string> sessionValues;
  for (int i = 0; i < kProcesses; ++i) {
    SCOPED_TRACE("client " + std::to_string(i));
    const ChildProcess& client = *clients[static_cast<size_t>(i)];
    ASSERT_TRUE(client.Wait(100000)) << "still running after 100 s; output so far:\n" << client.Output();
    const std::string output = client.Output();
    const auto report = ParseReport(output);
    EXPECT_EQ(client.ExitCode(), 0u) << output;
    EXPECT_EQ(ReportValue(report, "init_result"), "0x00000000") << output;
    EXPECT_EQ(ReportValue(report, "calls"), std::to_string(kCallsPerProcess)) << output;
    EXPECT_EQ(ReportValue(report, "command1_calls"), std::to_string(kThreadsPerProcess * kCommand1CallsPerThread))
        << output;
    EXPECT_EQ(ReportValue(report, "wrong_answers"), "0") << output;
    EXPECT_EQ(ReportValue(report, "failures"), "0") << output;
    EXPECT_EQ(report.count("failure_code"), 0u) << output;
    EXPECT_EQ(ReportValue(report, "not_alive"), "0") << output;
    sessionValues.insert(ReportValue(report, "session_value"));
    std::cout << "client " << i << ": longest call " << ReportValue(report, "longest_call_us") << " us\n";
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::cout << kProcesses * kCallsPerProcess << " calls from " << kProcesses << " processes in " << elapsed.count()
            << " ms\n";

  // The reference platform numbers its clients in the order they first
  // connect: each process must have kept the answer to its own connect.
  EXPECT_EQ(sessionValues, (std::set<std::string>{"1", "2"}));
  // However the two connects interleaved, the library started the platform
  // once: the second connect found it running.
  EXPECT_EQ(CountTraceLines(trace, " start "), 1u) << ReadWholeFile(trace);
  // The one that runs is the folder's own, not one from elsewhere.
  EXPECT_EQ(app.RunningProcesses().size(), 1u);
}

// Sixteen processes append to one library trace and the platform to its
// own, all at once: every line of every process must be there, whole. Every
// call is refused by the platform, so each one writes a line while the
// others write theirs.
TEST(MultiClient, ProcessesAppendingToOneTraceLoseNoLine) {
  constexpr int kClients = 16;
  ScratchDir outputs("kiv-multi-trace-out");
  ClientAppFolder app("kiv-multi-trace");
  app.CopyIn(BuiltBinary(L"kivclient.dll"));
  app.CopyIn(BuiltBinary(L"KivPlatform.exe"));
  app.PinLocalPlatform();
  const auto platformTrace = outputs.path() / "platform-trace.txt";
  const auto clientTrace = outputs.path() / "client-trace.txt";
  ScopedEnvironmentVariable platformOptions(L"KIV_PLATFORM_OPTIONS",
                                            L"idle-exit-ms=never;status=-5;trace=" + platformTrace.wstring());
  ScopedEnvironmentVariable clientTraceVariable(L"KIV_CLIENT_TRACE", clientTrace.wstring());

  std::vector<std::unique_ptr<ChildProcess>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<ChildProcess>(HelperProgram(L"kiv_multi_client.exe"),
                                                     std::vector<std::wstring>{app.path().wstring(), L"2", L"25"},
                                                     outputs.path() / ("client" + std::to_string(i) + ".txt")));
  }
  std::map<std::string, int64_t> refusedByProcess;
  for (const auto& client : clients) {
    ASSERT_TRUE(client->Wait(100000)) << client->Output();
    const auto report = ParseReport(client->Output());
    ASSERT_EQ(ReportValue(report, "init_result"), "0x00000000") << client->Output();
    refusedByProcess[std::to_string(::GetProcessId(client->handle()))] = std::stoll(ReportValue(report, "failures"));
  }

  // Per process: the lines of its session from built to destroyed, one per
  // refused call, each line whole.
  const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (\d+) \d+ (.*))");
  std::map<std::string, std::map<std::string, int64_t>> counts;
  std::istringstream lines(ReadWholeFile(clientTrace));
  int64_t malformed = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch parts;
    if (!std::regex_match(line, parts, stamped) || refusedByProcess.count(parts[1].str()) == 0) {
      ++malformed;
      continue;
    }
    const std::string text = parts[2].str();
    const std::string kind = text.find(" failed reason=negative-status") != std::string::npos ? "refused" : text;
    ++counts[parts[1].str()][kind];
  }
  EXPECT_EQ(malformed, 0) << "lines cut or mixed with others";
  for (const auto& process : refusedByProcess) {
    SCOPED_TRACE("process " + process.first);
    EXPECT_EQ(counts[process.first]["session built"], 1);
    EXPECT_EQ(counts[process.first]["refused"], process.second);
    EXPECT_EQ(counts[process.first]["session destroyed"], 1);
  }
  // The platform wrote one line per request it refused, one per connect.
  int64_t refused = 0;
  for (const auto& process : refusedByProcess) refused += process.second;
  EXPECT_EQ(static_cast<int64_t>(CountTraceLines(platformTrace, " status=-5 ")), refused);
  EXPECT_EQ(CountTraceLines(platformTrace, " command=0 "), static_cast<size_t>(kClients));
}

}  // namespace
}  // namespace kiv::test
