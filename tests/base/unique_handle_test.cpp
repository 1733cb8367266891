#include "base/unique_handle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness/scratch_dir.h"
#include "probe_copy.h"

namespace kiv {
namespace {

constexpr DWORD kCallersError = 0x0BADF00D;

// Closing can change the thread's last-error code (unloading the probe runs
// its detach code, which sets one); an owner released between a failing call
// and the caller's GetLastError must leave the caller's code.
TEST(UniqueResourceTest, ReleasingTheResourceKeepsTheLastErrorCode) {
  test::ScratchDir scratch("kiv-owner");
  const std::wstring probePath = test::CopyProbeInto(scratch.dir() + L"probe");

  {
    HMODULE raw = ::LoadLibraryW(probePath.c_str());
    ASSERT_NE(raw, nullptr);
    ::SetLastError(kCallersError);
    ::FreeLibrary(raw);
    ASSERT_EQ(::GetLastError(), static_cast<DWORD>(test::kProbeDetachError))
        << "unloading the probe does not change the last-error code, so the cases below prove nothing";
  }

  struct Case {
    const char* name;
    std::function<void(UniqueModule&)> release;
  };
  const Case cases[] = {
      {"reset", [](UniqueModule& owner) { owner.reset(); }},
      {"move-assigned an empty owner", [](UniqueModule& owner) { owner = UniqueModule(); }},
      {"destroyed", [](UniqueModule& owner) { UniqueModule dying(owner.release()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueModule probe(::LoadLibraryW(probePath.c_str()));
    ASSERT_TRUE(probe);
    ::SetLastError(kCallersError);
    c.release(probe);
    EXPECT_EQ(::GetLastError(), kCallersError);
    EXPECT_EQ(::GetModuleHandleW(probePath.c_str()), nullptr) << "the probe is still loaded";
  }
}

}  // namespace
}  // namespace kiv
