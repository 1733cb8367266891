/*
 * Runs kivctl for the tests in two ways: inside the test process with string streams, or as a real
 * child process whose output goes to files. The child's path quotes the arguments, hands over
 * inheritable file handles, waits for the end and then reads the files back as raw bytes. The
 * remaining helpers find test programs, read files and pick apart or convert report text. Failures
 * of the setup itself throw, so they are not mistaken for a result of the tool.
 */
#include "kivctl_runner.h"

#include <atomic>
#include <sstream>
#include <stdexcept>

#include "base/file_reader.h"
#include "base/unique_handle.h"
#include "tools/kivctl.h"

namespace kiv::test {
namespace {

// One argument as CommandLineToArgvW and the C runtime split it back.
std::wstring QuoteArgument(const std::wstring& argument) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    // Backslashes are held back until the next character is known, because they are special only
    // in front of a quote. One backslash and a quote become three backslashes and a quote: 1 * 2 +
    // 1.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// The TRUE in the attributes makes the handle inheritable; without it the child could not write to
// the file.
UniqueFileHandle InheritableOutput(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("cannot create " + path.string());
  return file;
}

}  // namespace

ToolRun RunTool(const std::vector<std::wstring>& args, const FileReplacer& replaceFile, const std::wstring& toolDir) {
  std::wostringstream out;
  std::wostringstream err;
  ToolContext context{out, err, toolDir, replaceFile};
  ToolRun run;
  run.exitCode = RunKivctl(args, context);
  run.out = out.str();
  run.err = err.str();
  return run;
}

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                      const std::filesystem::path& outputDir) {
  // Process id and counter together keep file names apart, also between threads that run programs
  // into the same folder. The counter is atomic for that reason.
  static std::atomic<unsigned> counter{0};
  const std::wstring tag = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
  const std::filesystem::path outPath = outputDir / (L"out-" + tag + L".txt");
  const std::filesystem::path errPath = outputDir / (L"err-" + tag + L".txt");
  ProgramRun run;
  {
    // The handles live in this block only, so the parent's copies are closed before the files are
    // read and removed.
    UniqueFileHandle out = InheritableOutput(outPath);
    UniqueFileHandle err = InheritableOutput(errPath);
    // The program comes first because the child takes the first part of its command line as
    // argv[0].
    std::wstring commandLine = QuoteArgument(program.wstring());
    for (const std::wstring& argument : arguments) commandLine += L" " + QuoteArgument(argument);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION started{};
    // CreateProcessW may write to the command line, so it gets the string's own buffer. TRUE turns
    // on handle inheritance, which the redirected output needs.
    if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &started)) {
      throw std::runtime_error("cannot start " + program.string());
    }
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    // The limit is in milliseconds. A program that hangs is ended before the throw, so it does not
    // outlive the test.
    if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.get(), 99);
      throw std::runtime_error("program did not end within 60 s: " + program.string());
    }
    ::GetExitCodeProcess(process.get(), &run.exitCode);
  }
  run.out = AsString(FileBytes(outPath));
  run.err = AsString(FileBytes(errPath));
  // With an error code the removal does not throw, so a leftover file does not fail the run.
  std::error_code ec;
  std::filesystem::remove(outPath, ec);
  std::filesystem::remove(errPath, ec);
  return run;
}

std::filesystem::path KivctlProgram() { return std::filesystem::path(KIV_TEST_KIVCTL_EXE); }

std::filesystem::path PlatformFixture(const std::string& version) {
  std::filesystem::path path;
  if (version == "2.0") path = KIV_TEST_PLATFORM_V2_0;
  if (version == "2.5") path = KIV_TEST_PLATFORM_V2_5;
  if (version == "3.0") path = KIV_TEST_PLATFORM_V3_0;
  // An unknown version leaves the path empty and fails here, as does a known one whose file is not
  // there.
  if (path.empty() || !std::filesystem::is_regular_file(path)) {
    throw std::runtime_error("no platform fixture of version " + version);
  }
  return path;
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path.wstring(), bytes)) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Returns the text between the marker and the next quote that ends a line. If no such quote
// follows, substr clips the oversized count and the rest of the report is returned.
std::wstring ReportedPlatformPath(const std::wstring& report) {
  const std::wstring marker = L"platform path: \"";
  const size_t start = report.find(marker);
  if (start == std::wstring::npos) return L"<no platform path reported>";
  const size_t from = start + marker.size();
  const size_t end = report.find(L"\"\n", from);
  return report.substr(from, end - from);
}

std::string Utf8(const std::wstring& text) {
  // WideCharToMultiByte fails on a length of 0, so empty text returns early. The first call below
  // only measures; as the length is explicit, no terminator is counted.
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &out[0], needed, nullptr, nullptr);
  return out;
}

}  // namespace kiv::test
