// The sample application run from a folder laid out as an application ships
// it: kiv-sample.exe, kivclient.dll and the reference platform side by side,
// with nothing telling the library where the platform is.

#include <gtest/gtest.h>

#include <sstream>

#include "harness/client_app_folder.h"

namespace kiv::test {
namespace {

// Blank lines are passed over and a trailing carriage return is cut, so CRLF output compares equal
// to plain literals. "a\r\nb\r\n\r\n" gives "b"; text without a non-blank line gives an empty
// string.
std::string LastLine(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string last;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) last = line;
  }
  return last;
}

TEST(SampleRun, ShippedFolderMakesEveryCallAgainstTheReferencePlatform) {
  ClientAppFolder app("kiv-sample-run");
  for (const wchar_t* file : {L"kiv-sample.exe", L"kivclient.dll", L"KivPlatform.exe"}) app.CopyIn(BuiltBinary(file));

  ChildProcess sample(app / L"kiv-sample.exe", {}, app / L"sample-output.txt");
  ASSERT_TRUE(sample.Wait(60000)) << sample.Output();
  const std::string output = sample.Output();
  EXPECT_EQ(sample.ExitCode(), 0u) << output;
  // The listed calls with S_OK must have succeeded, and ClientCommand1 must also return 12 and 2,
  // the sum and difference of 7 and 5. For ClientCommand2 to ClientCommand7 the text stops at
  // "0x", so this loop accepts whatever code follows; the closing line checked below covers their
  // success.
  for (const char* expected :
       {"ClientInit -> 0x00000000 S_OK", "ClientIsPlatformAlive -> 0x00000000 S_OK alive=1",
        "ClientCommand1(7, 5) -> 0x00000000 S_OK out1=12 out2=2", "ClientCommand2 -> 0x", "ClientCommand3 -> 0x",
        "ClientCommand4 -> 0x", "ClientCommand5 -> 0x", "ClientCommand6 -> 0x", "ClientCommand7 -> 0x",
        "ClientUninit -> 0x00000000 S_OK"}) {
    EXPECT_NE(output.find(expected), std::string::npos) << "missing \"" << expected << "\" in:\n" << output;
  }
  EXPECT_EQ(LastLine(output), "kiv-sample: ClientInit and all calls succeeded") << output;
}

TEST(SampleRun, MissingLibraryEndsWithReasonAndNonZeroExit) {
  ClientAppFolder app("kiv-sample-nodll");
  // The program is copied in without kivclient.dll, so its load has to fail.
  app.CopyIn(BuiltBinary(L"kiv-sample.exe"));

  ChildProcess sample(app / L"kiv-sample.exe", {}, app / L"sample-output.txt");
  ASSERT_TRUE(sample.Wait(30000)) << sample.Output();
  const std::string output = sample.Output();
  EXPECT_EQ(sample.ExitCode(), 2u) << output;
  const std::string last = LastLine(output);
  // rfind with start position 0 can match at the very beginning or not at all, which makes this a
  // prefix test.
  EXPECT_EQ(last.rfind("kiv-sample: failed: ", 0), 0u) << output;
  EXPECT_NE(last.find("kivclient.dll: cannot load it"), std::string::npos) << output;
}

}  // namespace
}  // namespace kiv::test
