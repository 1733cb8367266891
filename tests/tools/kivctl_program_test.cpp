// The built kivctl.exe as installers run it: exit codes, output encoding,
// its own folder as the default library folder, and concurrent writers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/normalize_path.h"
#include "config/fixed_names.h"
#include "harness/scratch_dir.h"
#include "packages/file_version.h"
#include "kivctl_runner.h"
#include "tools/exit_codes.h"
#include "tools/history_edit.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// The tool runs from a copy in a folder of its own, so the platform path it reports can come from
// nowhere but the exe's folder. The check passes only when that path comes back as the exact UTF-8
// bytes.
TEST(KivctlProgramTest, ExplainsTheLibraryInItsOwnFolderAndWritesUtf8) {
  test::ScratchDir scratch("kivctl-program");
  // A folder name outside any ANSI code page: the decision reads files by
  // their wide paths, and the report must not damage the name.
  const fs::path app = scratch.path() / L"app-\u05D0\u8A2D";
  fs::create_directories(app);
  fs::copy_file(test::KivctlProgram(), app / L"kivctl.exe");
  // The scratch path is built from the last part of the app folder, which puts the platform file
  // right beside the copied exe.
  scratch.WriteFile(app.filename() / GetPlatformExeName(), "platform");
  const std::wstring besideExe = (app / GetPlatformExeName()).wstring();

  // The named history file is one this test does not create, so the decision does not depend on an
  // install history of the machine running it.
  const test::ProgramRun run = test::RunProgram(
      app / L"kivctl.exe", {L"explain", L"--history", scratch.dir() + L"no-history.dat"}, scratch.path());
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(EXIT_OK)) << run.err;
  EXPECT_NE(run.out.find("platform path: \"" + test::Utf8(besideExe) + "\"\n"), std::string::npos) << run.out;
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(KivctlProgramTest, ExitCodesComeWithOneLineOnStderr) {
  test::ScratchDir scratch("kivctl-program-exit");
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    DWORD exitCode;
  };
  // The bad arguments end at --dest without its value. The refused write aims at a file in the
  // folder "none", which the test does not create.
  const Case cases[] = {
      {"help", {L"--help"}, EXIT_OK},
      {"bad arguments", {L"history", L"add", L"--dest"}, EXIT_BAD_ARGUMENTS},
      {"not found", {L"use-kiv", L"show", scratch.dir() + L"absent.dat"}, EXIT_NOT_FOUND},
      {"refused write", {L"use-kiv", L"write", scratch.dir() + L"none\\UseKiv.dat", L"C:\\KivPlatform.exe"},
       EXIT_REFUSED_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ProgramRun run = test::RunProgram(test::KivctlProgram(), c.args, scratch.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.exitCode == EXIT_OK) {
      EXPECT_TRUE(run.err.empty()) << run.err;
      EXPECT_NE(run.out.find("Exit codes:"), std::string::npos);
    } else {
      // A search backwards from position 0 can match only at the start, so this checks the prefix.
      EXPECT_EQ(run.err.rfind("kivctl: ", 0), 0u) << run.err;
      // The first line break must also be the last character, which means exactly one line. On
      // empty output both sides would equal npos and pass; the prefix check above catches that
      // case.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

// The version the tool prints and the version resource of its file are the
// project's, so a support report of either says which build it is.
TEST(KivctlProgramTest, VersionOptionAndVersionResourceCarryTheProjectVersion) {
  test::ScratchDir scratch("kivctl-program-version");
  const test::ProgramRun run = test::RunProgram(test::KivctlProgram(), {L"--version"}, scratch.path());
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(EXIT_OK));
  // The macro has to be a narrow string literal, since it is joined with its neighbours at compile
  // time. In the last check the empty L"" literal makes the joined text wide.
  EXPECT_EQ(run.out, "kivctl " KIV_TEST_PROJECT_VERSION "\n");
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_EQ(GetFileVersionString(test::KivctlProgram().wstring(), L'.'), L"" KIV_TEST_FILE_VERSION);
}

// Two threads each start 15 processes, one after another, that add to the same history file. An
// update lost between two overlapping processes shows as a missing record.
TEST(KivctlProgramTest, ConcurrentAddsKeepEveryRecord) {
  test::ScratchDir scratch("kivctl-program-concurrent");
  const std::wstring file = scratch.dir() + kInstallHistoryFileName;
  constexpr int kWriters = 2;
  constexpr int kAddsPerWriter = 15;
  // Sized before the threads start, so each thread appends to its own inner vector and no lock is
  // needed.
  std::vector<std::vector<DWORD>> exitCodes(kWriters);
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    // The writer number is captured by value because the loop goes on changing it; the rest is
    // captured by reference and outlives the threads, which are joined below.
    writers.emplace_back([&, writer] {
      for (int i = 0; i < kAddsPerWriter; ++i) {
        // Each add has its own destination, from w0-0 to w1-14. A repeated one would replace a
        // record and spoil the count of 30.
        const std::wstring dest =
            scratch.dir() + L"w" + std::to_wstring(writer) + L"-" + std::to_wstring(i) + L"\\KivPlatform.exe";
        exitCodes[writer].push_back(
            test::RunProgram(test::KivctlProgram(),
                             {L"history", L"add", L"--dest", dest, L"--version", L"1." + std::to_wstring(i), L"--file",
                              file},
                             scratch.path())
                .exitCode);
      }
    });
  }
  // Both the exit codes and the file are read only after all writers have ended.
  for (std::thread& writer : writers) writer.join();
  for (int writer = 0; writer < kWriters; ++writer) {
    EXPECT_EQ(exitCodes[writer], std::vector<DWORD>(kAddsPerWriter, EXIT_OK)) << "writer " << writer;
  }

  const std::vector<uint8_t> bytes = test::FileBytes(file);
  const HistoryForEditing history =
      DecodeHistoryForEditing(bytes.data(), static_cast<uint32_t>(bytes.size()), LibraryDataFileView().toWide,
                              [](const std::wstring& path) { return path; });
  EXPECT_EQ(history.result, DataFileResult::kComplete);
  EXPECT_EQ(history.records.size(), static_cast<size_t>(kWriters * kAddsPerWriter));
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kAddsPerWriter; ++i) {
      // Records are keyed by normalized path, so the destination goes through the same form before
      // the lookup.
      const std::wstring key = NormalizePath(scratch.dir() + L"w" + std::to_wstring(writer) + L"-" +
                                             std::to_wstring(i) + L"\\KivPlatform.exe");
      // An assertion that stops the test here keeps the at() below from throwing on a lost record.
      ASSERT_EQ(history.records.count(key), 1u) << "lost: writer " << writer << " add " << i;
      EXPECT_EQ(history.records.at(key).desVersion, L"1." + std::to_wstring(i));
    }
  }
}

}  // namespace
}  // namespace kiv
