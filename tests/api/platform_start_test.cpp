// Starting the platform process from a path with spaces, with a decoy
// program where Windows would look first if the path were taken apart at
// its first space.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/unique_handle.h"
#include "client_app_folder.h"
#include "config/fixed_names.h"
#include "session/channel_objects.h"
#include "session/platform_process.h"

namespace kiv::test {
namespace {

std::filesystem::path DecoyProgram() {
  return std::filesystem::path(std::string(KIV_TEST_HOST_DRIVE) + KIV_TEST_DECOY_EXE).make_preferred();
}

// The platform's process id from its trace's start line, 0 when absent.
DWORD StartedPlatformId(const std::filesystem::path& trace, std::string& startLine) {
  std::ifstream in(trace, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(" start pid=");
    if (at == std::string::npos) continue;
    startLine = line;
    return static_cast<DWORD>(std::stoul(line.substr(at + 11)));
  }
  return 0;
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
  // Without a client the platform leaves by itself soon after it is ready.
  ScopedEnvironmentVariable behaviour(L"KIV_PLATFORM_OPTIONS", L"first-client-ms=200;trace=" + trace.wstring());

  UniqueHandle readyEvent = CreateReadyEvent(platformPath);
  ASSERT_TRUE(readyEvent);
  ASSERT_TRUE(StartPlatformProcess(platformPath, kPlatformStartParameter, 0));
  ASSERT_EQ(::WaitForSingleObject(readyEvent.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the platform did not become ready";

  std::string startLine;
  const DWORD platformId = StartedPlatformId(trace, startLine);
  ASSERT_NE(platformId, 0u);
  // The platform accepts exactly the start parameter as its one argument.
  EXPECT_NE(startLine.find(" by=client "), std::string::npos) << startLine;
  UniqueHandle platform(::OpenProcess(SYNCHRONIZE, FALSE, platformId));
  if (platform) {
    EXPECT_EQ(::WaitForSingleObject(platform.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  }

  EXPECT_FALSE(std::filesystem::exists(app / L"my.exe.ran")) << "the decoy program ran";
}

TEST(PlatformStart, EmptyPathStartsNothing) {
  EXPECT_FALSE(StartPlatformProcess(std::wstring(), kPlatformStartParameter, 0));
}

}  // namespace
}  // namespace kiv::test
