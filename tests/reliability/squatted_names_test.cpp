// Names taken by another program before the library starts. The library's
// objects live in the session's default namespace with default security, so
// any program of the session can create an object under one of their names
// first. An object of another kind there must make the library fail
// cleanly, and once the squatter has gone a new session must work. The test
// library (kivclient_testhooks.dll) shortens the connect's waits where the
// platform cannot come up.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "base/unique_handle.h"
#include "format/call_area.h"
#include "format/object_names.h"
#include "kivclient.h"
#include "support/loaded_client.h"

namespace kiv::test {
namespace {

using Squatter = std::function<UniqueHandle(const std::wstring& name)>;

UniqueHandle SquatMutex(const std::wstring& name) { return UniqueHandle(::CreateMutexW(nullptr, FALSE, name.c_str())); }
UniqueHandle SquatEvent(const std::wstring& name) {
  return UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
}
UniqueHandle SquatAutoResetEvent(const std::wstring& name) {
  return UniqueHandle(::CreateEventW(nullptr, FALSE, FALSE, name.c_str()));
}
UniqueHandle SquatSemaphore(const std::wstring& name) {
  return UniqueHandle(::CreateSemaphoreW(nullptr, 0, 1, name.c_str()));
}
UniqueHandle SquatSection(const std::wstring& name, DWORD size) {
  return UniqueHandle(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str()));
}

// (The API tests squat the call area, the request and the response event
// with a mutex and the call lock with an event.)
TEST(SquattedNames, AnObjectOfAnotherKindFailsTheLibraryCleanly) {
  struct Case {
    const char* name;
    std::function<std::wstring(const std::wstring& platformPath)> objectName;
    Squatter squat;
    KIVRESULT initResult;
    size_t platformStarts;
  };
  auto named = [](ObjectRole role) {
    return [role](const std::wstring& path) { return MakeObjectName(role, path); };
  };
  const Case cases[] = {
      {"a semaphore under the call lock's name", named(ObjectRole::kCallLock), SquatSemaphore,
       CLIENT_E_NOT_INITIALIZED, 0},
      {"a section under the request event's name", named(ObjectRole::kRequestEvent),
       [](const std::wstring& n) { return SquatSection(n, 4096); }, CLIENT_E_NOT_INITIALIZED, 0},
      {"a section under the response event's name", named(ObjectRole::kResponseEvent),
       [](const std::wstring& n) { return SquatSection(n, 4096); }, CLIENT_E_NOT_INITIALIZED, 0},
      {"an event under the call area's name", named(ObjectRole::kCallArea), SquatEvent, CLIENT_E_NOT_INITIALIZED, 0},
      {"an event under this process's presence mutex name",
       [](const std::wstring&) { return MakePresenceMutexName(::GetCurrentProcessId()); }, SquatEvent,
       CLIENT_E_NOT_INITIALIZED, 0},
      // An event of the wrong reset kind is refused like another object: a
      // manual-reset request event would have the platform serve phantom
      // requests for as long as it runs.
      {"a manual-reset event under the request event's name", named(ObjectRole::kRequestEvent), SquatEvent,
       CLIENT_E_NOT_INITIALIZED, 0},
      {"a manual-reset event under the response event's name", named(ObjectRole::kResponseEvent), SquatEvent,
       CLIENT_E_NOT_INITIALIZED, 0},
      // The ready event is created by each connect, after the session.
      {"a mutex under the ready event's name", named(ObjectRole::kReadyEvent), SquatMutex, CLIENT_E_READY_EVENT, 0},
      {"an auto-reset event under the ready event's name", named(ObjectRole::kReadyEvent), SquatAutoResetEvent,
       CLIENT_E_READY_EVENT, 0},
      // The library cannot see a platform behind an event; each platform it
      // starts cannot create its mutex and leaves.
      {"an event under the platform mutex's name", named(ObjectRole::kPlatformMutex), SquatEvent,
       CLIENT_E_PLATFORM_NOT_READY, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedClient app({L"kivclient_testhooks.dll", L""});
    ASSERT_NO_FATAL_FAILURE(app.Load());
    const ClientLibrary& api = app.api;
    ASSERT_TRUE(app.SetSessionTimings(1500, 3, 1000));
    UniqueHandle squatter = c.squat(c.objectName(app.PlatformPath()));
    ASSERT_TRUE(squatter);

    EXPECT_EQ(api.ClientInit(), c.initResult);
    const CallOutcome o = RunCommand(api, 1);
    EXPECT_EQ(o.result, CLIENT_E_CALL_FAILED);
    EXPECT_EQ(o.out1, kUntouched);
    EXPECT_EQ(o.out2, kUntouched);
    EXPECT_EQ(app.Alive(), 0);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
    app.WaitForPlatformsToEnd();
    EXPECT_EQ(app.CountTrace(" start "), c.platformStarts);

    // With the name free again, a new session works.
    squatter.reset();
    EXPECT_EQ(api.ClientInit(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientCommand3(), CLIENT_S_OK);
    EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  }
}

// The library maps exactly CALL_AREA_SIZE bytes and checks the view, so a
// call area that someone created smaller must fail the session. Where the
// system maps the whole area from a smaller section anyway (Wine rounds a
// section up to whole pages), the two cannot be told apart and the case is
// skipped.
TEST(SquattedNames, ACallAreaSmallerThanTheLayoutFailsTheSession) {
  LoadedClient app({L"kivclient.dll", L""});
  ASSERT_NO_FATAL_FAILURE(app.Load());
  const ClientLibrary& api = app.api;
  UniqueHandle squatter = SquatSection(MakeObjectName(ObjectRole::kCallArea, app.PlatformPath()), 512);
  ASSERT_TRUE(squatter);

  UniqueMappedView probe(::MapViewOfFile(squatter.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, CALL_AREA_SIZE));
  if (probe) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(probe.get(), &region, sizeof region) == sizeof region && region.RegionSize >= CALL_AREA_SIZE) {
      GTEST_SKIP() << "a 512-byte section maps " << region.RegionSize
                   << " bytes here, so a short call area is indistinguishable from a whole one";
    }
  }
  probe.reset();

  EXPECT_EQ(api.ClientInit(), CLIENT_E_NOT_INITIALIZED);
  EXPECT_EQ(api.ClientCommand3(), CLIENT_E_CALL_FAILED);
  EXPECT_EQ(api.ClientUninit(), CLIENT_S_OK);
  EXPECT_EQ(app.CountTrace(" start "), 0u);
}

}  // namespace
}  // namespace kiv::test
