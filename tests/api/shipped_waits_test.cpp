// The shipped waits of the real kivclient.dll: a platform that runs and
// holds its mutex but does not become ready costs ClientInit three waits of
// 60 s, after which it reports CLIENT_E_PLATFORM_NOT_READY and still holds
// its reference. (A platform that cannot start, or ends at start, ends each
// try at once: connect_waits_test.cpp.)
//
// Each case takes about three minutes; they carry the label "long".

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "kivclient.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

struct ShippedWaitCase {
  const char* name;
  // The shipped library and the platform's behaviour.
  LoadedClient::Options app;
};

// CTest names each case after what this prints.
void PrintTo(const ShippedWaitCase& c, std::ostream* out) { *out << c.name; }

class ShippedWaits : public ::testing::TestWithParam<ShippedWaitCase> {};

TEST_P(ShippedWaits, ClientInitGivesUpAfterThreeMinutesAndKeepsItsReference) {
  const ShippedWaitCase& c = GetParam();
  SCOPED_TRACE(c.name);
  LoadedClient app(c.app);
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& library = app.api;

  auto started = std::chrono::steady_clock::now();
  KIVRESULT result = library.ClientInit();
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << c.name << ": ClientInit returned after " << seconds << " s\n";
  EXPECT_EQ(static_cast<uint32_t>(result), static_cast<uint32_t>(CLIENT_E_PLATFORM_NOT_READY));
  EXPECT_GE(seconds, 175.0);
  EXPECT_LE(seconds, 200.0);

  // A platform that holds its mutex is waited for, never started again.
  EXPECT_EQ(app.Starts(), 1u) << ReadWholeFile(app.TracePath());

  // The platform keeps its mutex, so liveness shows that the failed
  // ClientInit kept the session.
  EXPECT_EQ(app.Alive(), 1) << "after the failed ClientInit";
  EXPECT_EQ(library.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app.Alive(), 0) << "the one ClientUninit must have dropped the session";
}

// The folder pins the platform to its own, so the names of the session's
// objects are shared with no other test and the machine's install history
// cannot pick another platform.
const ShippedWaitCase kShippedWaitCases[] = {
    {"platform_never_ready", {L"kivclient.dll", L"never-ready;first-client-ms=never"}},
};

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedWaits, ::testing::ValuesIn(kShippedWaitCases));

}  // namespace
}  // namespace kiv::test
