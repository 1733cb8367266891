#include "config/fixed_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

// These texts are shared with the platform, its installer and other copies
// of the library; a change here breaks them silently.
TEST(FixedNamesTest, NamesSharedWithOtherProcesses) {
  struct Case {
    const char* name;
    std::wstring actual;
    std::wstring expected;
  };
  const Case cases[] = {
      {"installation mutex", GetRegMutexName(), L"Kiv-InstallHistory-1"},
      {"platform executable", GetPlatformExeName(), L"KivPlatform.exe"},
      {"use-Kiv file", GetUseKivFileName(), L"UseKiv.dat"},
      {"history file in a directory", GetKivInstallHistoryFilePath(L"C:\\ProgramData\\Kiv1\\"),
       L"C:\\ProgramData\\Kiv1\\KivInstallHistory.dat"},
      // Plain concatenation: no separator is inserted.
      {"history file after a bare prefix", GetKivInstallHistoryFilePath(L"D:\\x"), L"D:\\xKivInstallHistory.dat"},
      {"history file in no directory", GetKivInstallHistoryFilePath(L""), L"KivInstallHistory.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
}  // namespace kiv
