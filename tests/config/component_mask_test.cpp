/*
 * Fills a scratch directory with chosen entries and checks the component mask computed from it.
 * Populate creates the entries first; the mask is then asked for by directory, by the path of a
 * module in it, or both. Every test has its own scratch directory, so no entries carry over.
 */
#include "config/component_mask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/fixed_names.h"
#include "harness/scratch_dir.h"

namespace kiv {
namespace {

struct Entry {
  const wchar_t* name;
  bool isDirectory;
};

void Populate(const test::ScratchDir& scratch, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.isDirectory) {
      std::filesystem::create_directory(scratch.path() / e.name);
    } else {
      scratch.WriteFile(e.name, "component");
    }
  }
}

TEST(ComponentMaskTest, OneBitPerComponentFileThatIsAFile) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    uint32_t expected;
  };
  // Hux is 0x1, Bry 0x2, Olmy 0x4 and Pylox 0x8. With Bry as a directory its bit stays clear,
  // leaving 0x1 + 0x8 = 0x9.
  const Case cases[] = {
      {"none", {}, 0x0},
      {"all four",
       {{kHuxFileName, false}, {kBryFileName, false}, {kOlmyFileName, false}, {kPyloxFileName, false}},
       0xF},
      {"only Olmy", {{kOlmyFileName, false}}, 0x4},
      {"Bry is a directory", {{kHuxFileName, false}, {kBryFileName, true}, {kPyloxFileName, false}}, 0x9},
      {"unrelated files", {{L"KivOther.dll", false}, {L"kivclient.dll", false}}, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir scratch("kiv-mask");
    Populate(scratch, c.entries);
    EXPECT_EQ(GetComponentMask(scratch.dir()), c.expected);
    // The module itself is absent in all cases but the last, so only its path matters.
    EXPECT_EQ(GetComponentMaskOfModule(scratch.dir() + L"kivclient.dll"), c.expected);
  }
}

TEST(ComponentMaskTest, ModuleDirectoryKeepsItsSpelling) {
  test::ScratchDir scratch("kiv-mask");
  Populate(scratch, {{kBryFileName, false}, {kPyloxFileName, false}});
  std::wstring slashed = scratch.dir();
  for (wchar_t& ch : slashed) {
    if (ch == L'\\') ch = L'/';
  }
  // Bry and Pylox give 0x2 + 0x8 = 0xA, whichever separator is used.
  EXPECT_EQ(GetComponentMaskOfModule(slashed + L"kivclient.dll"), 0xAu);
  EXPECT_EQ(GetComponentMaskOfModule(scratch.dir()), 0xAu) << "a directory path is its own directory";
}

// A module path without a directory must not make the current directory
// count as the module's directory.
TEST(ComponentMaskTest, NoDirectoryGivesNoComponents) {
  test::ScratchDir scratch("kiv-mask");
  Populate(scratch, {{kHuxFileName, false}, {kBryFileName, false}, {kOlmyFileName, false}, {kPyloxFileName, false}});
  const std::filesystem::path before = std::filesystem::current_path();
  // With all four files here, a lookup relative to the current directory would give 0xF instead of
  // 0.
  std::filesystem::current_path(scratch.path());
  const uint32_t ofBareName = GetComponentMaskOfModule(L"kivclient.dll");
  const uint32_t ofEmptyDirectory = GetComponentMask(L"");
  // The current directory belongs to the whole process, so it is restored before the results are
  // checked.
  std::filesystem::current_path(before);
  EXPECT_EQ(ofBareName, 0u);
  EXPECT_EQ(ofEmptyDirectory, 0u);
}

}  // namespace
}  // namespace kiv
