// The channel's named objects as both processes see them: one owner creates
// them, another opens the same ones, and a name taken by an object of
// another kind fails the channel whole.

#include "channel/call_channel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "base/unique_handle.h"
#include "format/object_names.h"
#include "unique_platform_path.h"

namespace kiv {
namespace {

bool IsSignalled(HANDLE event) { return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

TEST(CallChannel, ASecondOwnerSharesTheArea) {
  const std::wstring path = UniquePlatformPath();
  std::optional<CallChannel> library = CallChannel::Open(path);
  std::optional<CallChannel> platform = CallChannel::Open(path);
  ASSERT_TRUE(library && platform);

  library->CommandStatus() = -5;
  library->DataSize() = CALL_DATA_CAPACITY;
  library->Data()[0] = 0xA1;
  library->Data()[CALL_DATA_CAPACITY - 1] = 0xB2;
  EXPECT_EQ(platform->CommandStatus(), -5);
  EXPECT_EQ(platform->DataSize(), CALL_DATA_CAPACITY);
  // The fields sit where the layout puts them, and data reaches the area's end.
  const uint8_t* area = platform->Area();
  EXPECT_EQ(area[CALL_COMMAND_STATUS_OFFSET], 0xFB);
  EXPECT_EQ(area[CALL_DATA_SIZE_OFFSET + 1], CALL_DATA_CAPACITY >> 8);
  EXPECT_EQ(area[CALL_DATA_OFFSET], 0xA1);
  EXPECT_EQ(area[CALL_AREA_SIZE - 1], 0xB2);

}

// An auto-reset request event lets the platform serve each request once; a
// manual-reset ready event stays set for every client that waits on it.
TEST(CallChannel, EventsStartClearAndResetAsTheirRoleNeeds) {
  const std::wstring path = UniquePlatformPath();
  std::optional<CallChannel> library = CallChannel::Open(path);
  std::optional<CallChannel> platform = CallChannel::Open(path);
  ASSERT_TRUE(library && platform);
  UniqueHandle libraryReady = CreateReadyEvent(path);
  UniqueHandle platformReady = CreateReadyEvent(path);
  ASSERT_TRUE(libraryReady && platformReady);

  struct Case {
    const char* name;
    HANDLE setter;
    HANDLE waiter;
    bool staysSet;
  };
  const Case cases[] = {
      {"request event", library->RequestEvent(), platform->RequestEvent(), false},
      {"response event", platform->ResponseEvent(), library->ResponseEvent(), false},
      {"ready event", platformReady.get(), libraryReady.get(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(IsSignalled(c.waiter));
    ::SetEvent(c.setter);
    EXPECT_TRUE(IsSignalled(c.waiter));
    EXPECT_EQ(IsSignalled(c.waiter), c.staysSet);
  }
}

TEST(CallChannel, AnObjectOfAnotherKindUnderANameFailsTheWholeChannel) {
  struct Case {
    const char* name;
    ObjectRole role;
    std::function<HANDLE(const wchar_t* name)> squat;
  };
  const Case cases[] = {
      {"a mutex under the request event's name", ObjectRole::kRequestEvent,
       [](const wchar_t* n) { return ::CreateMutexW(nullptr, FALSE, n); }},
      {"a semaphore under the response event's name", ObjectRole::kResponseEvent,
       [](const wchar_t* n) { return ::CreateSemaphoreW(nullptr, 0, 1, n); }},
      {"an event under the call area's name", ObjectRole::kCallArea,
       [](const wchar_t* n) { return ::CreateEventW(nullptr, FALSE, FALSE, n); }},
      // An event of the other reset kind opens like the right one.
      {"a manual-reset event under the request event's name", ObjectRole::kRequestEvent,
       [](const wchar_t* n) { return ::CreateEventW(nullptr, TRUE, FALSE, n); }},
      {"a manual-reset event under the response event's name", ObjectRole::kResponseEvent,
       [](const wchar_t* n) { return ::CreateEventW(nullptr, TRUE, TRUE, n); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = UniquePlatformPath();
    UniqueHandle squatter(c.squat(MakeObjectName(c.role, path).c_str()));
    ASSERT_TRUE(squatter);

    EXPECT_FALSE(CallChannel::Open(path));
    // The objects created before the failing one are closed again.
    for (ObjectRole event : {ObjectRole::kRequestEvent, ObjectRole::kResponseEvent}) {
      if (event == c.role) continue;
      UniqueHandle left(::OpenEventW(SYNCHRONIZE, FALSE, MakeObjectName(event, path).c_str()));
      EXPECT_FALSE(left) << "an event of the failed channel is still open";
    }

    squatter.reset();
    EXPECT_TRUE(CallChannel::Open(path));
  }
}

TEST(CallChannel, AReadyEventNameHeldByAnythingButAManualResetEventIsRefused) {
  struct Case {
    const char* name;
    std::function<HANDLE(const wchar_t* name)> squat;
  };
  const Case cases[] = {
      {"an auto-reset event, which would wake one waiter only", [](const wchar_t* n) {
         return ::CreateEventW(nullptr, FALSE, FALSE, n);
       }},
      {"a mutex", [](const wchar_t* n) { return ::CreateMutexW(nullptr, FALSE, n); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = UniquePlatformPath();
    UniqueHandle squatter(c.squat(MakeObjectName(ObjectRole::kReadyEvent, path).c_str()));
    ASSERT_TRUE(squatter);
    EXPECT_FALSE(CreateReadyEvent(path));
    squatter.reset();
    EXPECT_TRUE(CreateReadyEvent(path));
  }
}

}  // namespace
}  // namespace kiv
