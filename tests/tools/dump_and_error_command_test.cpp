#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/fixed_names.h"
#include "config/use_kiv_file.h"
#include "harness/scratch_dir.h"
#include "kivctl_runner.h"
#include "packages/install_history.h"
#include "tools/exit_codes.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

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
    if (c.directory) {
      fs::create_directories(scratch.path() / c.fileName);
    } else if (c.fileName != L"absent.dat") {
      scratch.WriteFile(c.fileName, c.bytes);
    }
    std::vector<std::wstring> args = {L"dump", scratch.dir() + c.fileName};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::ToolRun run = test::RunTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << test::Utf8(run.err);
    for (const std::wstring& text : c.mentions) {
      EXPECT_NE((run.out + run.err).find(text), std::wstring::npos)
          << "missing: " << test::Utf8(text) << "\nin:\n" << test::Utf8(run.out + run.err);
    }
    EXPECT_EQ(run.err.empty(), c.exitCode == EXIT_OK) << test::Utf8(run.err);
  }
}

TEST(ErrorCommandTest, NamesTheLibrarysCodesAndPointsElsewhereForOthers) {
  struct Case {
    const wchar_t* code;
    int exitCode;
    std::wstring mentions;
  };
  const Case cases[] = {
      {L"0xB47C3501", EXIT_OK, L"0xB47C3501 CLIENT_E_PLATFORM_NOT_READY\n  ClientInit: the platform did not report"},
      {L"3028054026", EXIT_OK, L"CLIENT_E_CALL_FAILED"},
      {L"-2147024809", EXIT_OK, L"0x80070057 CLIENT_E_INVALIDARG"},
      {L"client_e_ready_event", EXIT_OK, L"0xB47C3502"},
      {L"0", EXIT_OK, L"CLIENT_S_OK"},
      {L"0x80004005", EXIT_NOT_FOUND, L"comes from the platform (a failure"},
      {L"0xB47C0001", EXIT_NOT_FOUND, L"carries the library's prefix"},
      {L"zz", EXIT_BAD_ARGUMENTS, L"is no result code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Utf8(c.code));
    const test::ToolRun run = test::RunTool({L"error", c.code});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE((run.out + run.err).find(c.mentions), std::wstring::npos) << test::Utf8(run.out + run.err);
  }
}

}  // namespace
}  // namespace kiv
