// The shipped waits of the real kivclient.dll: a platform that does not
// become ready costs ClientInit three waits of 60 s, after which it reports
// CLIENT_E_PLATFORM_NOT_READY and still holds its reference.
//
// Each case takes about three minutes; they carry the label "long".

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>

#include "harness/client_app_folder.h"
#include "kivclient.h"
#include "sample/client_library.h"

namespace kiv::test {
namespace {

struct ShippedWaitCase {
  const char* name;
  // Lays out the folder beside the copied kivclient.dll.
  std::function<void(const ClientAppFolder&)> prepare;
  // The reference platform's behaviour options, or null where no platform
  // can run; a trace of its starts is added to them.
  const wchar_t* platformOptions;
  // A platform that runs but is not ready keeps its mutex, so liveness
  // shows whether the failed ClientInit kept the session.
  bool platformStaysAlive;
};

// CTest names each case after what this prints.
void PrintTo(const ShippedWaitCase& c, std::ostream* out) { *out << c.name; }

class ShippedWaits : public ::testing::TestWithParam<ShippedWaitCase> {};

TEST_P(ShippedWaits, ClientInitGivesUpAfterThreeMinutesAndKeepsItsReference) {
  const ShippedWaitCase& c = GetParam();
  SCOPED_TRACE(c.name);
  ClientAppFolder app("kiv-shipped-waits");
  app.CopyIn(BuiltBinary(L"kivclient.dll"));
  c.prepare(app);
  const auto trace = app / L"platform-trace.txt";
  std::optional<ScopedEnvironmentVariable> options;
  if (c.platformOptions != nullptr) {
    options.emplace(L"KIV_PLATFORM_OPTIONS", std::wstring(c.platformOptions) + L";trace=" + trace.wstring());
  }

  ClientLibrary library;
  std::string error;
  ASSERT_TRUE(LoadClientLibrary((app / L"kivclient.dll").wstring(), library, error)) << error;

  auto started = std::chrono::steady_clock::now();
  KIVRESULT result = library.ClientInit();
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << c.name << ": ClientInit returned after " << seconds << " s\n";
  EXPECT_EQ(static_cast<uint32_t>(result), static_cast<uint32_t>(CLIENT_E_PLATFORM_NOT_READY));
  EXPECT_GE(seconds, 175.0);
  EXPECT_LE(seconds, 200.0);

  if (c.platformOptions != nullptr) {
    // A platform that holds its mutex is waited for, never started again.
    EXPECT_EQ(CountTraceLines(trace, " start "), 1u) << ReadWholeFile(trace);
  }

  int32_t alive = -1;
  EXPECT_EQ(library.ClientIsPlatformAlive(&alive), CLIENT_S_OK);
  EXPECT_EQ(alive, c.platformStaysAlive ? 1 : 0) << "after the failed ClientInit";

  EXPECT_EQ(library.ClientUninit(), CLIENT_S_OK);
  alive = -1;
  EXPECT_EQ(library.ClientIsPlatformAlive(&alive), CLIENT_S_OK);
  EXPECT_EQ(alive, 0) << "the one ClientUninit must have dropped the session";
}

// Both cases pin the platform to the folder's own, so the names of the
// session's objects are shared with no other test and the machine's install
// history cannot pick another platform.
const ShippedWaitCase kShippedWaitCases[] = {
    {"platform_never_ready",
     [](const ClientAppFolder& app) {
       app.CopyIn(BuiltBinary(L"KivPlatform.exe"));
       app.PinLocalPlatform();
     },
     L"never-ready;first-client-ms=never", true},
    // The file exists, so the library goes on with its path, but every one of
    // the three starts fails.
    {"platform_cannot_start",
     [](const ClientAppFolder& app) {
       app.WriteFile(L"KivPlatform.exe", "this is not a program\r\n");
       app.PinLocalPlatform();
     },
     nullptr, false},
};

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedWaits, ::testing::ValuesIn(kShippedWaitCases));

}  // namespace
}  // namespace kiv::test
