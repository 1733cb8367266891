// Starting the platform process from a path with spaces, with a decoy
// program where Windows would look first if the path were taken apart at
// its first space.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/unique_handle.h"
#include "harness/client_app_folder.h"
#include "config/fixed_names.h"
#include "channel/call_channel.h"
#include "session/platform_process.h"

namespace kiv::test {
namespace {

std::filesystem::path DecoyProgram() {
  return std::filesystem::path(std::string(KIV_TEST_HOST_DRIVE) + KIV_TEST_DECOY_EXE).make_preferred();
}

// The platform trace's first start line, empty when there is none.
std::string StartLine(const std::filesystem::path& trace) {
  std::ifstream in(trace, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" start pid=") != std::string::npos) return line;
  }
  return std::string();
}

TEST(PlatformStart, PathWithSpacesStartsThePlatformAndNothingElse) {
  ClientAppFolder app("kiv-start");
  // scratch\my dir\KivPlatform.exe, and scratch\my.exe where an unquoted
  // command line would be looked up first.
  const std::filesystem::path platformDir = app.path() / L"my dir";
  std::filesystem::create_directories(platformDir);
  std::filesystem::copy_file(BuiltBinary(L"KivPlatform.exe"), platformDir / L"KivPlatform.exe");
  std::filesystem::copy_file(DecoyProgram(), app / L"my.exe");
  const std::wstring platformPath = (platformDir / L"KivPlatform.exe").wstring();
  const std::filesystem::path trace = app / L"platform-trace.txt";
  ScopedEnvironmentVariable behaviour(L"KIV_PLATFORM_OPTIONS", L"trace=" + trace.wstring());

  UniqueHandle readyEvent = CreateReadyEvent(platformPath);
  ASSERT_TRUE(readyEvent);
  const UniqueHandle process = StartPlatformProcess(platformPath, kPlatformStartParameter, 0);
  ASSERT_TRUE(process);
  const bool ready = ::WaitForSingleObject(readyEvent.get(), 20000) == WAIT_OBJECT_0;
  EXPECT_FALSE(std::filesystem::exists(app / L"my.exe.ran")) << "the decoy program ran";
  ASSERT_TRUE(ready) << "the platform did not become ready";

  // The platform accepts exactly the start parameter as its one argument,
  // and the handle handed back is that platform's.
  const std::string startLine = StartLine(trace);
  EXPECT_NE(startLine.find(" by=client "), std::string::npos) << startLine;
  EXPECT_NE(startLine.find(" pid=" + std::to_string(::GetProcessId(process.get())) + " "), std::string::npos)
      << startLine;
  EXPECT_EQ(::WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the platform has ended";
}

// A start that fails hands back no process, so the connect's try ends at
// once instead of waiting for a ready event nobody will set.
TEST(PlatformStart, FailedStartHandsBackNoProcess) {
  ClientAppFolder app("kiv-start-fail");
  app.WriteFile(L"KivPlatform.exe", "not a program\r\n");
  struct Case {
    const char* name;
    std::wstring path;
  };
  for (const Case& c : {Case{"empty path", std::wstring()}, Case{"not a program", (app / L"KivPlatform.exe").wstring()},
                        Case{"no such file", (app / L"Missing.exe").wstring()}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(StartPlatformProcess(c.path, kPlatformStartParameter, 0));
  }
}

}  // namespace
}  // namespace kiv::test
