/*
 * Runs the dump and error commands through test::RunTool and compares exit code and text with
 * tables of cases, then checks ErrorText directly. The data files for dump come from the library's
 * own encoders, so a change of their layout moves the sizes and offsets written into the table.
 * Expected text is looked for as fragments, in stdout and stderr joined where either stream may
 * carry it, so the wording around a fragment can change freely.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "config/fixed_names.h"
#include "config/use_kiv_file.h"
#include "harness/scratch_dir.h"
#include "kivctl_runner.h"
#include "packages/install_history.h"
#include "tools/exit_codes.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// UTF-16LE with its byte order mark in front. Each character gives its low byte first, so '['
// (0x5B) becomes 5B 00; two bytes are enough because wchar_t has 16 bits on Windows.
std::string Settings(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

TEST(DumpCommandTest, RecognisesTheFileAndSaysWhereDecodingStops) {
  HistoryRecord record;
  record.dstPath = "C:\\Pkg\\KivPlatform.exe";
  record.version = "2.1.0.5";
  record.ownedModuleFlag = 0x5;
  record.srcPaths = {"D:\\App\\KivPlatform.exe"};
  // One record with one source, so the size can be added up: 51 bytes of text (22 + 7 + 22) and 28
  // bytes of numbers make the 79 bytes expected below.
  const std::string history = test::AsString(EncodeInstallHistory({record}));
  const std::string useKiv = test::AsString(EncodeUseKivFile("C:\\Kiv\\KivPlatform.exe"));

  struct Case {
    const char* name;
    std::wstring fileName;
    bool directory;
    std::string bytes;
    std::vector<std::wstring> args;  // after "dump FILE"
    int exitCode;
    std::vector<std::wstring> mentions;  // in stdout and stderr together
  };
  // Without --as the command has to find the kind itself; with --as the kind is fixed. The offsets
  // follow from the encoded sizes: the use-Kiv file has 30 bytes, so ten bytes added to it start
  // at 0x1E. In the history cut by 4 bytes, the source path's 22 characters and the 4 bytes before
  // them begin at 79 - 26 = 53, which is 0x35, the start of the field that cannot be completed.
  const Case cases[] = {
      {"use-Kiv file", L"UseKiv.dat", false, useKiv, {}, EXIT_OK,
       {L"30 bytes", L"fits the use-Kiv file exactly", L"stored path, 22 bytes: \"C:\\Kiv\\KivPlatform.exe\""}},
      {"history", L"KivInstallHistory.dat", false, history, {}, EXIT_OK,
       {L"79 bytes", L"fits the install history exactly", L"version \"2.1.0.5\"", L"components 0x5 (hux,olmy)"}},
      {"truncated history read either way", L"h.dat", false, history.substr(0, history.size() - 4), {},
       EXIT_UNREADABLE_INPUT, {L"fits neither data file exactly", L"as a use-Kiv file:", L"as an install history:"}},
      {"truncated history read as one", L"h.dat", false, history.substr(0, history.size() - 4), {L"--as", L"history"},
       EXIT_UNREADABLE_INPUT,
       {L"as an install history:", L"decoding stops at offset 0x0035, inside srcPath of record 0",
        L"does not decode completely as an install history"}},
      {"use-Kiv file with bytes after it, read as one", L"u.dat", false, useKiv + std::string(10, 'x'),
       {L"--as", L"use-kiv"}, EXIT_OK, {L"10 bytes from offset 0x001E on are not read"}},
      {"over the read limit", L"big.dat", false, useKiv + std::string(DATA_FILE_READ_LIMIT, 'x'),
       {L"--as", L"use-kiv"}, EXIT_OK, {L"the library reads only the first 65,536"}},
      {"settings by extension", L"KivClient.ini", false, Settings(L"[Platform]\nUseLocalPlatform=1\n"), {}, EXIT_OK,
       {L"settings file", L"\"UseLocalPlatform\" = \"1\"", L"reads as 1"}},
      {"settings by --as", L"other.txt", false, Settings(L"[Platform]\nUseLocalPlatform=0\n"),
       {L"--as", L"settings"}, EXIT_OK, {L"reads as 0"}},
      {"not a data file", L"x.bin", false, std::string("MZ\x90\x00\x03\x00\x00\x00", 8), {}, EXIT_UNREADABLE_INPUT,
       {L"magic 0x905A4D, not 0x65EF0", L"is neither data file"}},
      {"unknown kind", L"x.bin", false, useKiv, {L"--as", L"picture"}, EXIT_BAD_ARGUMENTS,
       {L"--as takes use-kiv, history or settings"}},
      {"missing file", L"absent.dat", false, "", {}, EXIT_NOT_FOUND, {L"no file"}},
      {"directory", L"folder.dat", true, "", {}, EXIT_UNREADABLE_INPUT, {L"is a directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir scratch("kivctl-dump");
    // The name absent.dat marks the case that writes nothing, so a case that needs its file must
    // use another name.
    if (c.directory) {
      fs::create_directories(scratch.path() / c.fileName);
    } else if (c.fileName != L"absent.dat") {
      scratch.WriteFile(c.fileName, c.bytes);
    }
    // The name is joined without a separator, so dir() has to end in one.
    std::vector<std::wstring> args = {L"dump", scratch.dir() + c.fileName};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::ToolRun run = test::RunTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << test::Utf8(run.err);
    for (const std::wstring& text : c.mentions) {
      EXPECT_NE((run.out + run.err).find(text), std::wstring::npos)
          << "missing: " << test::Utf8(text) << "\nin:\n" << test::Utf8(run.out + run.err);
    }
    // stderr has to be empty exactly when the exit code is EXIT_OK, so a note such as the one on
    // unread trailing bytes belongs in stdout.
    EXPECT_EQ(run.err.empty(), c.exitCode == EXIT_OK) << test::Utf8(run.err);
  }
}

TEST(ErrorCommandTest, NamesTheLibrarysCodesAndPointsElsewhereForOthers) {
  struct Case {
    const wchar_t* code;
    int exitCode;
    std::wstring mentions;
  };
  // Codes are taken in hex, in unsigned or signed decimal, or by name in either case: 3028054026
  // is 0xB47C700A, and -2147024809 is 0x80070057 read as a signed 32-bit number. A well-formed
  // code the tool does not explain gives EXIT_NOT_FOUND; text that is no code gives
  // EXIT_BAD_ARGUMENTS. 0x80070005 is an HRESULT with Windows error 5 in its low 16 bits, hence
  // the pointer to win32:5.
  const Case cases[] = {
      {L"0xB47C3501", EXIT_OK, L"0xB47C3501 CLIENT_E_PLATFORM_NOT_READY\n  ClientInit: no platform became ready"},
      {L"3028054026", EXIT_OK, L"CLIENT_E_CALL_FAILED"},
      {L"-2147024809", EXIT_OK, L"0x80070057 CLIENT_E_INVALIDARG"},
      {L"client_e_ready_event", EXIT_OK, L"0xB47C3502"},
      {L"0", EXIT_OK, L"CLIENT_S_OK"},
      {L"0x80004005", EXIT_NOT_FOUND, L"comes from the platform (a failure"},
      {L"0xB47C0001", EXIT_NOT_FOUND, L"carries the library's prefix"},
      {L"zz", EXIT_BAD_ARGUMENTS, L"is no result code"},
      // Windows error numbers, as the trace's error= fields give them.
      {L"win32:267", EXIT_OK,
       L"win32:267 ERROR_DIRECTORY\n  the directory name is invalid\n  when the library meets it: starting a "
       L"platform whose folder does not exist"},
      {L"WIN32:0xC1", EXIT_OK, L"win32:193 ERROR_BAD_EXE_FORMAT\n"},
      {L"win32:error_sharing_violation", EXIT_OK, L"win32:32 ERROR_SHARING_VIOLATION\n"},
      {L"win32:12345", EXIT_NOT_FOUND, L"win32:12345: not a Windows error the library is known to meet"},
      {L"win32:", EXIT_BAD_ARGUMENTS, L"is no Windows error"},
      {L"win32:-5", EXIT_BAD_ARGUMENTS, L"is no Windows error"},
      // A bare small number is no platform success without a word: it may be
      // a Windows error number copied from a trace.
      {L"267", EXIT_NOT_FOUND,
       L"if 267 is a Windows error number (the trace's error= fields, kivctl's messages), it is 267 "
       L"(ERROR_DIRECTORY): kivctl error win32:267 explains it"},
      {L"0x80070005", EXIT_NOT_FOUND, L"this is Windows error 5 (ERROR_ACCESS_DENIED): kivctl error win32:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Utf8(c.code));
    const test::ToolRun run = test::RunTool({L"error", c.code});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE((run.out + run.err).find(c.mentions), std::wstring::npos) << test::Utf8(run.out + run.err);
  }
}

// Support reads this code most often: every way to get it, each with the
// trace line that shows it, the bound of a try and what to look at first.
TEST(ErrorCommandTest, PlatformNotReadyListsEveryWayToGetItAndWhatToCheckFirst) {
  const test::ToolRun run = test::RunTool({L"error", L"CLIENT_E_PLATFORM_NOT_READY"});
  ASSERT_EQ(run.exitCode, EXIT_OK);
  // A leading \n pins an entry to the start of a line; entries without one may stand anywhere. The
  // order of the entries is not checked.
  const wchar_t* const mentions[] = {
      L"\n  every way to get it:\n",
      L"\n  - no platform path: ",
      L"returns this at once (trace: \"session not-built reason=no-platform-path\")",
      L"\n  - a start that failed: ",
      L"(trace: \"start ... result=failed error=E\")",
      L"\n  - a platform that died: ",
      L"(trace: \"ready result=no-platform\")",
      L"\n  - a wait that failed: ",
      L"\n  - a platform that never became ready: ",
      L"the try ends after 60 seconds (trace: \"ready result=timeout\")",
      L"\n  - each try's bound: three tries of up to 60 seconds",
      L"\n  check first: kivctl explain --dir <folder of kivclient.dll>",
      L"then the trace (set KIV_CLIENT_TRACE",
  };
  for (const wchar_t* text : mentions) {
    EXPECT_NE(run.out.find(text), std::wstring::npos) << "missing: " << test::Utf8(text) << "\nin:\n"
                                                      << test::Utf8(run.out);
  }
}

// Every message with a Windows error number names it the way the trace does.
TEST(ErrorTextTest, EndsWithTheNumberAndItsName) {
  struct Case {
    DWORD error;
    const wchar_t* ending;
  };
  // 0x2F5A1 is 193953, a number that gets no name: its ending shows that the text then stops at
  // the number, with no empty parentheses after it.
  const Case cases[] = {
      {ERROR_DIRECTORY, L": error 267 (ERROR_DIRECTORY)"},
      {ERROR_SHARING_VIOLATION, L": error 32 (ERROR_SHARING_VIOLATION)"},
      {0x2F5A1, L"error 193953"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::wstring text = ErrorText(c.error);
    // Has to stop the test: with a shorter text the subtraction below would wrap round and substr
    // would throw std::out_of_range.
    ASSERT_GE(text.size(), wcslen(c.ending));
    EXPECT_EQ(text.substr(text.size() - wcslen(c.ending)), c.ending) << test::Utf8(text);
    EXPECT_EQ(text.find(L'\n'), std::wstring::npos);
  }
}

}  // namespace
}  // namespace kiv
