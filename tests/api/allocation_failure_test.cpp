// Allocation failing inside the library (the test library's hook makes its
// operator new throw std::bad_alloc): no exception may reach the caller;
// each export returns its documented failure code, and the library works
// again once allocations succeed.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "kivclient.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

constexpr int32_t kNoFailure = -1;
// More allocations than any one export makes.
constexpr int32_t kMostAllocations = 500;

// The test library beside a platform that stays up, loaded, with a session
// made and dropped once so that the platform runs and its call lock exists.
class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(app_.Load());
    ASSERT_EQ(api().ClientInit(), CLIENT_S_OK);
    ASSERT_EQ(api().ClientUninit(), CLIENT_S_OK);
  }
  void TearDown() override { app_.FailAllocationsAfter(kNoFailure); }

  const ClientLibrary& api() const { return app_.api; }

  // Commands 1 to 7 fail without touching an output, and none reaches the
  // platform.
  void ExpectEveryCommandFailsUnsent(const std::string& phase) const {
    const size_t requestsBefore = app_.CountTrace(" request ");
    for (int command = 1; command <= 7; ++command) {
      SCOPED_TRACE(phase + ": command " + std::to_string(command));
      const CallOutcome o = RunCommand(api(), command);
      EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
      EXPECT_EQ(o.out1, kUntouched);
      EXPECT_EQ(o.out2, kUntouched);
    }
    EXPECT_EQ(app_.CountTrace(" request "), requestsBefore) << phase << ": a failed call reached the platform";
  }

  LoadedClient app_{{L"kivclient_testhooks.dll", L"idle-exit-ms=never"}};
};

TEST_F(AllocationFailure, EveryExportReturnsItsCodeAndTheLibraryWorksAgainAfterwards) {
  // No session can be built: the reference is taken all the same, and the
  // failed build stays until every reference is dropped.
  app_.FailAllocationsAfter(0);
  EXPECT_EQ(api().ClientInit(), CLIENT_E_NOT_INITIALIZED);
  EXPECT_EQ(api().ClientInit(), CLIENT_E_NOT_INITIALIZED);
  ExpectEveryCommandFailsUnsent("no session");
  EXPECT_EQ(app_.Alive(), 0);
  app_.FailAllocationsAfter(kNoFailure);
  EXPECT_EQ(api().ClientInit(), CLIENT_E_NOT_INITIALIZED) << "a failed build outlived by a reference was replaced";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(api().ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(api().ClientUninit(), CLIENT_S_OK) << "a release at 0";

  // A session exists and allocations fail.
  ASSERT_EQ(api().ClientInit(), CLIENT_S_OK);
  app_.FailAllocationsAfter(0);
  ExpectEveryCommandFailsUnsent("with a session");
  // The liveness check allocates nothing, so it still answers.
  EXPECT_EQ(app_.Alive(), 1);
  EXPECT_EQ(api().ClientInit(), CLIENT_E_CALL_FAILED) << "the registration cannot be made";
  EXPECT_EQ(api().ClientUninit(), CLIENT_S_OK);
  EXPECT_TRUE(app_.CallLockIsFree());

  app_.FailAllocationsAfter(kNoFailure);
  for (int command = 1; command <= 7; ++command) {
    SCOPED_TRACE("afterwards: command " + std::to_string(command));
    EXPECT_EQ(RunCommand(api(), command).result, CLIENT_S_OK);
  }
  EXPECT_EQ(api().ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app_.Starts(), 1u);
}

// Every allocation of ClientInit in turn is the one that fails: while the
// session is being built the result is CLIENT_E_NOT_INITIALIZED, from the
// connect on CLIENT_E_CALL_FAILED; nothing is left held, and the next
// ClientInit works.
TEST_F(AllocationFailure, ClientInitFailingAtAnyAllocationFailsCleanly) {
  int32_t buildFailures = 0;
  int32_t connectFailures = 0;
  bool succeeded = false;
  for (int32_t allowed = 0; allowed <= kMostAllocations && !::testing::Test::HasFatalFailure(); ++allowed) {
    SCOPED_TRACE("allocation " + std::to_string(allowed) + " fails");
    app_.FailAllocationsAfter(allowed);
    const KIVRESULT result = api().ClientInit();
    app_.FailAllocationsAfter(kNoFailure);
    if (result == CLIENT_S_OK) {
      succeeded = true;
      EXPECT_EQ(api().ClientUninit(), CLIENT_S_OK);
      break;
    }
    if (result == CLIENT_E_NOT_INITIALIZED) {
      ++buildFailures;
      EXPECT_EQ(connectFailures, 0) << "a failure in the connect came before this one in the build";
    } else {
      EXPECT_EQ(result, CLIENT_E_CALL_FAILED);
      ++connectFailures;
      EXPECT_TRUE(app_.CallLockIsFree());
    }
    EXPECT_EQ(api().ClientUninit(), CLIENT_S_OK);
    ASSERT_EQ(api().ClientInit(), CLIENT_S_OK) << "the next ClientInit";
    EXPECT_EQ(api().ClientCommand3(), CLIENT_S_OK);
    ASSERT_EQ(api().ClientUninit(), CLIENT_S_OK);
  }
  EXPECT_TRUE(succeeded) << "ClientInit never succeeded with " << kMostAllocations << " allocations";
  EXPECT_GT(buildFailures, 0);
  EXPECT_GT(connectFailures, 0);
  // The set-up's, one per iteration and the last: a ClientInit that failed
  // registered nothing.
  EXPECT_EQ(app_.Requests(0), static_cast<size_t>(buildFailures + connectFailures + 2));
  EXPECT_EQ(app_.Starts(), 1u);
}

// Every allocation of each command in turn: the command fails unsent with
// its outputs untouched.
TEST_F(AllocationFailure, ACommandFailingAtAnyAllocationIsNeverSent) {
  ASSERT_EQ(api().ClientInit(), CLIENT_S_OK);
  for (int command = 1; command <= 7; ++command) {
    int32_t allowed = 0;
    for (; allowed <= kMostAllocations; ++allowed) {
      SCOPED_TRACE("command " + std::to_string(command) + ", allocation " + std::to_string(allowed) + " fails");
      const size_t requestsBefore = app_.Requests(command);
      app_.FailAllocationsAfter(allowed);
      const CallOutcome o = RunCommand(api(), command);
      app_.FailAllocationsAfter(kNoFailure);
      if (o.result == CLIENT_S_OK) break;
      EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
      EXPECT_EQ(o.out1, kUntouched);
      EXPECT_EQ(o.out2, kUntouched);
      EXPECT_EQ(app_.Requests(command), requestsBefore) << "a failed call reached the platform";
    }
    EXPECT_LE(allowed, kMostAllocations) << "command " << command << " never succeeded";
  }
  EXPECT_EQ(api().ClientUninit(), CLIENT_S_OK);
}

}  // namespace
}  // namespace kiv::test
