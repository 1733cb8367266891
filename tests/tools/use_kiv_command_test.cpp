/*
 * Runs the use-kiv write and show commands in this process against scratch folders and checks exit
 * codes, messages and the bytes on disk. Written files are compared with EncodeUseKivFile and, in
 * the first test, read back through the library's own reader, so the tool and the library must
 * agree on the format. The failure tests start from an old file and require it to be unchanged
 * afterwards. Counting the entries of the folder shows whether a temporary file was left behind.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "config/fixed_names.h"
#include "config/use_kiv_file.h"
#include "harness/scratch_dir.h"
#include "kivctl_runner.h"
#include "location/platform_location.h"
#include "tools/exit_codes.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Hebrew, Thai and CJK together fit no single ANSI code page.
const wchar_t kNonAnsiText[] = L"\u05D0\u0E01\u8A2D";

// Counts the direct entries of the folder, subfolders included, without descending into them. The
// expected numbers below therefore depend on which folders each test creates.
size_t FilesIn(const fs::path& folder) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(UseKivCommandTest, WrittenFileIsReadByTheLibraryAndShownBack) {
  test::ScratchDir scratch("kivctl-usekiv");
  scratch.WriteFile(fs::path(L"pkg") / GetPlatformExeName(), "platform");
  const std::wstring pinned = scratch.dir() + L"pkg\\" + GetPlatformExeName();
  const std::wstring file = scratch.dir() + GetUseKivFileName();
  // With a file already in place, the write has to replace it rather than create it.
  scratch.WriteFile(GetUseKivFileName(), "an older file of another content");

  const test::ToolRun write = test::RunTool({L"use-kiv", L"write", file, pinned});
  // Fatal, because the checks that follow all read the file this run should have written.
  ASSERT_EQ(write.exitCode, EXIT_OK) << test::Utf8(write.err);
  EXPECT_TRUE(write.err.empty()) << test::Utf8(write.err);
  EXPECT_EQ(test::FileBytes(file), EncodeUseKivFile(WideToAnsi(pinned)));
  // The two entries are the pkg folder and the use-Kiv file.
  EXPECT_EQ(FilesIn(scratch.path()), 2u) << "a temporary file was left behind";

  std::wstring fromLibrary;
  // No kivclient.dll exists in the scratch folder; its path only tells the reader which folder to
  // look in.
  EXPECT_TRUE(ReadStoredPlatformPathFor(scratch.dir() + L"kivclient.dll", fromLibrary));
  EXPECT_EQ(fromLibrary, pinned);

  const test::ToolRun show = test::RunTool({L"use-kiv", L"show", file});
  EXPECT_EQ(show.exitCode, EXIT_OK);
  EXPECT_EQ(show.out, L"stored path: \"" + pinned + L"\"\nexists\n");

  // A path that does not exist is still written, with a warning.
  const std::wstring elsewhere = scratch.dir() + L"elsewhere\\" + GetPlatformExeName();
  const test::ToolRun writeMissing = test::RunTool({L"use-kiv", L"write", file, elsewhere});
  EXPECT_EQ(writeMissing.exitCode, EXIT_OK);
  EXPECT_NE(writeMissing.err.find(L"warning"), std::wstring::npos);
  EXPECT_EQ(test::RunTool({L"use-kiv", L"show", file}).out, L"stored path: \"" + elsewhere + L"\"\ndoes not exist\n");
}

TEST(UseKivCommandTest, RefusedWritesLeaveTheOldFile) {
  struct Case {
    const char* name;
    std::wstring path;       // PATH; the FILE is the scratch folder's UseKiv.dat unless fileName is set
    std::wstring fileName;   // relative to the scratch folder
    int exitCode;
    std::wstring mentions;
  };
  // The exit code depends on what is wrong. A PATH that is empty or not fully qualified is a bad
  // argument, whatever FILE is. A well-formed PATH that cannot be encoded or is too long, or a
  // FILE that cannot be replaced, is a refused write. The last case has DATA_FILE_READ_LIMIT
  // letters after "C:\", so the path alone exceeds that limit before anything else is stored.
  const Case cases[] = {
      {"path outside the ANSI code page", std::wstring(L"C:\\") + kNonAnsiText + L"\\KivPlatform.exe", L"",
       EXIT_REFUSED_WRITE, L"cannot hold"},
      {"empty path", L"", L"", EXIT_BAD_ARGUMENTS, L"PATH is empty"},
      // The library would never use these: a pin must not depend on the
      // current directory of the application.
      {"bare file name", L"KivPlatform.exe", L"", EXIT_BAD_ARGUMENTS, L"is not a fully qualified path of one file"},
      {"relative folder", L"..\\Kiv\\KivPlatform.exe", L"", EXIT_BAD_ARGUMENTS, L"is not a fully qualified path"},
      {"drive-relative", L"C:KivPlatform.exe", L"", EXIT_BAD_ARGUMENTS, L"is not a fully qualified path"},
      {"root of the current drive", L"\\Kiv\\KivPlatform.exe", L"", EXIT_BAD_ARGUMENTS,
       L"is not a fully qualified path"},
      {"wildcard", L"C:\\Kiv\\KivPlatfor?.exe", L"", EXIT_BAD_ARGUMENTS, L"is not a fully qualified path"},
      {"device path", L"\\\\.\\C:\\Kiv\\KivPlatform.exe", L"", EXIT_BAD_ARGUMENTS,
       L"is not a fully qualified path"},
      {"file is a directory", L"C:\\KivPlatform.exe", L"folder", EXIT_REFUSED_WRITE, L"is a directory"},
      {"folder of the file is missing", L"C:\\KivPlatform.exe", L"no-such-folder\\UseKiv.dat", EXIT_REFUSED_WRITE,
       L"cannot create a temporary file"},
      {"path too long for the file", L"C:\\" + std::wstring(DATA_FILE_READ_LIMIT, L'p'), L"", EXIT_REFUSED_WRITE,
       L"too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scratch folder for each case keeps leftovers of one case out of the next one's count.
    test::ScratchDir scratch("kivctl-usekiv-refused");
    // This folder is the target of the directory case, and in every case it is one of the two
    // entries counted at the end.
    fs::create_directories(scratch.path() / L"folder");
    const std::vector<uint8_t> old = EncodeUseKivFile("C:\\Old\\KivPlatform.exe");
    scratch.WriteFile(GetUseKivFileName(), test::AsString(old));
    const std::wstring file = scratch.dir() + (c.fileName.empty() ? GetUseKivFileName() : c.fileName);

    const test::ToolRun run = test::RunTool({L"use-kiv", L"write", file, c.path});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.mentions), std::wstring::npos) << test::Utf8(run.err);
    // The first line break must be the last character, so the message is one complete line. The
    // check before this one already rules out an empty err, for which both sides would be equal
    // too.
    EXPECT_EQ(run.err.find(L'\n'), run.err.size() - 1) << "one line";
    // The default file is compared even when the case names another FILE, so a write that went to
    // the wrong place would also show.
    EXPECT_EQ(test::FileBytes(scratch.path() / GetUseKivFileName()), old);
    EXPECT_EQ(FilesIn(scratch.path()), 2u);
  }
}

// The file holds the path the library will decide on, whatever spelling was
// given; show says when a stored spelling is not the canonical one.
TEST(UseKivCommandTest, StoresTheCanonicalFormOfThePath) {
  test::ScratchDir scratch("kivctl-usekiv-canonical");
  scratch.WriteFile(fs::path(L"pkg") / GetPlatformExeName(), "platform");
  const std::wstring pinned = scratch.dir() + L"pkg\\" + GetPlatformExeName();
  const std::wstring file = scratch.dir() + GetUseKivFileName();
  struct Case {
    const char* name;
    std::wstring given;
    std::wstring stored;
  };
  const Case cases[] = {
      {"dot-dot, doubled separator, trailing dot", scratch.dir() + L"pkg\\..\\pkg\\\\" + GetPlatformExeName() + L".",
       pinned},
      {"long-path prefix", L"\\\\?\\" + pinned, pinned},
      {"missing file: full normal form", scratch.dir() + L"gone\\.\\" + GetPlatformExeName(),
       scratch.dir() + L"gone\\" + GetPlatformExeName()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ToolRun write = test::RunTool({L"use-kiv", L"write", file, c.given});
    EXPECT_EQ(write.exitCode, EXIT_OK) << test::Utf8(write.err);
    EXPECT_EQ(test::FileBytes(file), EncodeUseKivFile(WideToAnsi(c.stored)));
  }

  // The file is written directly here because the write command would have normalised the path
  // before storing it.
  const std::wstring unnormalised = scratch.dir() + L"pkg\\.\\" + GetPlatformExeName();
  scratch.WriteFile(GetUseKivFileName(), test::AsString(EncodeUseKivFile(WideToAnsi(unnormalised))));
  EXPECT_EQ(test::RunTool({L"use-kiv", L"show", file}).out,
            L"stored path: \"" + unnormalised + L"\"\nexists as \"" + pinned + L"\"\n");
  // A bare name would depend on the current directory, so show reports it as missing without
  // looking for it.
  scratch.WriteFile(GetUseKivFileName(), test::AsString(EncodeUseKivFile("KivPlatform.exe")));
  EXPECT_EQ(test::RunTool({L"use-kiv", L"show", file}).out,
            L"stored path: \"KivPlatform.exe\"\nnot a fully qualified path of one file: the library counts it as "
            L"missing\n");
}

TEST(UseKivCommandTest, FailedReplaceLeavesTheOldFileAndNoTemporaryFile) {
  test::ScratchDir scratch("kivctl-usekiv-rename");
  const std::vector<uint8_t> old = EncodeUseKivFile("C:\\Old\\KivPlatform.exe");
  scratch.WriteFile(GetUseKivFileName(), test::AsString(old));
  const std::wstring file = scratch.dir() + GetUseKivFileName();
  const std::wstring pinned = L"C:\\New\\KivPlatform.exe";

  // Proves that the replacement was reached; without it, a command that failed earlier could skip
  // the checks inside the lambda unnoticed.
  bool asked = false;
  // Stands in for the final rename, the moment when the finished new file and the old one exist
  // side by side. It checks both and then reports failure as a Win32 call does, with false and a
  // last error, so that the command has to clean up.
  auto failingReplace = [&](const std::wstring& from, const std::wstring& to) {
    asked = true;
    EXPECT_EQ(to, file);
    // Being in the same folder means being on the same volume, where a rename needs no copying.
    EXPECT_EQ(fs::path(from).parent_path(), fs::path(to).parent_path()) << "the new file is not beside the old";
    EXPECT_EQ(test::FileBytes(from), EncodeUseKivFile(WideToAnsi(pinned))) << "the new file is not complete";
    EXPECT_EQ(test::FileBytes(to), old) << "the old file changed before the rename";
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  };
  const test::ToolRun run = test::RunTool({L"use-kiv", L"write", file, pinned}, failingReplace);
  EXPECT_TRUE(asked);
  EXPECT_EQ(run.exitCode, EXIT_REFUSED_WRITE);
  EXPECT_NE(run.err.find(L"the file is as it was"), std::wstring::npos) << test::Utf8(run.err);
  EXPECT_EQ(test::FileBytes(file), old);
  // No pkg folder is made in this test, so the old file is the only entry.
  EXPECT_EQ(FilesIn(scratch.path()), 1u) << "the temporary file was left behind";
}

TEST(UseKivCommandTest, ShowTellsWhyAFileIsTreatedAsAbsent) {
  const std::vector<uint8_t> valid = EncodeUseKivFile("C:\\Kiv\\KivPlatform.exe");
  struct Case {
    const char* name;
    bool directory;
    bool present;
    std::string bytes;
    int exitCode;
    std::wstring mentions;  // in stdout, or stderr when stdout is empty
  };
  // The path C:\Kiv\KivPlatform.exe has 22 characters, one byte each. Cutting 3 bytes off the end
  // leaves the stored count at 22 with 19 bytes after it, the two numbers the message must give. A
  // missing file is told apart from an unreadable one by its exit code.
  const Case cases[] = {
      {"missing file", false, false, "", EXIT_NOT_FOUND, L"no file"},
      {"directory", true, false, "", EXIT_UNREADABLE_INPUT, L"is a directory"},
      {"ends inside the path", false, true, test::AsString(valid).substr(0, valid.size() - 3), EXIT_UNREADABLE_INPUT,
       L"its byte count 22 exceeds the 19 bytes that follow"},
      {"empty file", false, true, "", EXIT_UNREADABLE_INPUT, L"the data ends after 0 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir scratch("kivctl-usekiv-show");
    if (c.directory) fs::create_directories(scratch.path() / GetUseKivFileName());
    if (c.present) scratch.WriteFile(GetUseKivFileName(), c.bytes);
    const test::ToolRun run = test::RunTool({L"use-kiv", L"show", scratch.dir() + GetUseKivFileName()});
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::wstring& text = run.out.empty() ? run.err : run.out;
    EXPECT_NE(text.find(c.mentions), std::wstring::npos) << test::Utf8(text);
    // stderr must have a message in each case, even when the explanation itself went to stdout.
    EXPECT_FALSE(run.err.empty());
  }
}

}  // namespace
}  // namespace kiv
