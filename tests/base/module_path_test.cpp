/*
 * Checks the two directions between a loaded module and its place: GetModulePath turns a handle
 * into a file path, and GetModuleContaining turns an address into the handle of the image around
 * it. The test program serves as one known module and copies of a probe DLL as the others.
 * Addresses and handles that belong to no module must give null or an empty path.
 */
#include "base/module_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "harness/scratch_dir.h"
#include "probe_copy.h"

namespace kiv {
namespace {

// Its body is empty because the address alone matters: it lies inside the test program's image.
void FunctionOfTheProgram() {}

TEST(ModulePathTest, ProgramIsTheProcessImage) {
  const std::wstring program = GetModulePath(nullptr);
  ASSERT_FALSE(program.empty());
  EXPECT_TRUE(test::SamePathIgnoringCase(program, test::ProcessImagePath()))
      << "module path: " << testing::PrintToString(program)
      << "\nimage name: " << testing::PrintToString(test::ProcessImagePath());
  EXPECT_EQ(GetModuleContaining(reinterpret_cast<const void*>(&FunctionOfTheProgram)), ::GetModuleHandleW(nullptr));
}

// Each copy of the probe is named by the file it was loaded from, however
// long its path.
TEST(ModulePathTest, LoadedDllIsNamedByItsOwnFile) {
  test::ScratchDir scratch("kiv-modpath");
  struct Case {
    const char* name;
    std::wstring folder;
    const wchar_t* loadPrefix;
  };
  // LoadLibraryW needs the long-path prefix for the second folder, while the path expected back is
  // the copy's own, without it.
  const Case cases[] = {
      {"folder outside the ANSI code page", scratch.dir() + L"probe \u0416\u4E2D", L""},
      {"folder longer than MAX_PATH", test::FolderLongerThanMaxPath(scratch.dir()), test::kLongPathPrefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring copy = test::CopyProbeInto(c.folder);
    // Owned per iteration, so each copy is unloaded before the next is loaded.
    UniqueModule probe(::LoadLibraryW((c.loadPrefix + copy).c_str()));
    ASSERT_TRUE(probe) << "LoadLibraryW failed: " << ::GetLastError();

    const std::wstring path = GetModulePath(probe.get());
    EXPECT_TRUE(test::SamePathIgnoringCase(path, copy))
        << "reported: " << testing::PrintToString(path) << "\nloaded:   " << testing::PrintToString(copy);
    const test::ProbeModuleFullPathFunction probeFunction = test::ProbeFunctionOf(probe.get());
    ASSERT_NE(probeFunction, nullptr);
    EXPECT_EQ(GetModuleContaining(reinterpret_cast<const void*>(probeFunction)), probe.get());
  }
}

// Stack and heap addresses are valid memory, yet no image is mapped around them.
TEST(ModulePathTest, AddressOutsideEveryImageHasNoModule) {
  int onTheStack = 0;
  const std::vector<uint8_t> onTheHeap(64);
  struct Case {
    const char* name;
    const void* address;
  };
  const Case cases[] = {
      {"null", nullptr},
      {"stack", &onTheStack},
      {"heap", onTheHeap.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetModuleContaining(c.address), nullptr);
  }
}

TEST(ModulePathTest, HandleOfNoModuleGivesEmptyWithTheSystemsError) {
  int notAModule = 0;
  ::SetLastError(ERROR_SUCCESS);
  // The address of a local variable serves as a handle that names no module. The last error was
  // cleared before, so a nonzero code afterwards comes from this call.
  EXPECT_EQ(GetModulePath(reinterpret_cast<HMODULE>(&notAModule)), L"");
  EXPECT_NE(::GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
}  // namespace kiv
