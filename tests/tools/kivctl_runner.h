#pragma once
// Running kivctl in a test: in this process through RunKivctl, or as the
// built program in a child process; and the files the tests lay out.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/file_replace.h"

namespace kiv::test {

struct ToolRun {
  int exitCode = -1;
  std::wstring out;
  std::wstring err;
};

// RunKivctl with string streams. toolDir stands for the folder of
// kivctl.exe.
ToolRun RunTool(const std::vector<std::wstring>& args, const FileReplacer& replaceFile = MoveFileOver,
                const std::wstring& toolDir = L"");

struct ProgramRun {
  DWORD exitCode = 0;
  std::string out;  // bytes as written
  std::string err;
};

// Starts program with arguments, its stdout and stderr in files below
// outputDir, and waits for it (at most 60 s; throws when it does not end).
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                      const std::filesystem::path& outputDir);

std::filesystem::path KivctlProgram();
// A platform executable carrying a file version: "2.0", "2.5" or "3.0".
std::filesystem::path PlatformFixture(const std::string& version);

std::vector<uint8_t> FileBytes(const std::filesystem::path& path);
std::string AsString(const std::vector<uint8_t>& bytes);

// The quoted path after "platform path: " in a report, unquoted.
std::wstring ReportedPlatformPath(const std::wstring& report);

std::string Utf8(const std::wstring& text);

}  // namespace kiv::test
