#include "base/trace_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/file_reader.h"
#include "harness/scratch_dir.h"

namespace kiv {
namespace {

const wchar_t kVariable[] = L"KIV_TEST_TRACE_FILE";

// The variable names path while the scope lasts.
class TraceVariable {
 public:
  explicit TraceVariable(const std::wstring& path) { ::SetEnvironmentVariableW(kVariable, path.c_str()); }
  ~TraceVariable() { ::SetEnvironmentVariableW(kVariable, nullptr); }
  TraceVariable(const TraceVariable&) = delete;
  TraceVariable& operator=(const TraceVariable&) = delete;
};

std::string Utf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
  return bytes;
}

std::string FileText(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadFileBytes(path, bytes, 1 << 20)) << "cannot read the trace file";
  return std::string(bytes.begin(), bytes.end());
}

// The lines of text, each without its LF; the stamp is dropped from those
// that carry one ("YYYY-MM-DDTHH:MM:SS.mmmZ <this process> <thread> ").
std::vector<std::string> Unstamped(const std::string& text) {
  const std::regex stamp("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z " +
                         std::to_string(::GetCurrentProcessId()) + " \\d+ (.*)");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    std::smatch parts;
    lines.push_back(std::regex_match(line, parts, stamp) ? parts[1].str() : line);
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the last line has no LF";
  return lines;
}

// Every owner appends: what the file held before any of them opened it
// stays, and the lines of two owners open at once follow one another in the
// order they were written, none over another.
TEST(TraceFileTest, AppendsBehindWhatTheFileHoldsForEveryOwner) {
  test::ScratchDir scratch("kiv-trace");
  const std::wstring path =
      scratch.WriteFile(L"trace.txt", "a line of an earlier run\nanother one\n").wstring();
  TraceVariable variable(path);

  TraceFile first;
  first.OpenFromEnvironment(kVariable);
  ASSERT_TRUE(first.IsOn());
  first.Line("first %u", 1u);
  TraceFile second;
  second.OpenFromEnvironment(kVariable);
  ASSERT_TRUE(second.IsOn());
  second.Line("second %s", "owner");
  first.Line("first %u", 2u);

  const std::vector<std::string> expected = {"a line of an earlier run", "another one", "first 1", "second owner",
                                             "first 2"};
  EXPECT_EQ(Unstamped(FileText(path)), expected);
}

// A path with Cyrillic and CJK characters (two and three bytes each in
// UTF-8, more than the line's ASCII could make up for) and a character
// outside the basic plane (four bytes for its two UTF-16 units) is written
// whole, by both ways of writing a line.
TEST(TraceFileTest, TextOutsideAsciiIsWrittenWholeInUtf8) {
  std::wstring cjk;
  for (int i = 0; i < 40; ++i) cjk += L"\u5E73\u53F0\u5305";
  const std::wstring text =
      L"C:\\\u041F\u0430\u043A\u0435\u0442\u044B \u041A\u0438\u0432\\" + cjk + L"\\\U00020BB7\\KivPlatform.exe";
  test::ScratchDir scratch("kiv-trace");
  const std::wstring path = (scratch.path() / L"trace.txt").wstring();
  TraceVariable variable(path);

  TraceFile trace;
  trace.OpenFromEnvironment(kVariable);
  ASSERT_TRUE(trace.IsOn());
  trace.Line("path=%w", &text);
  trace.Lines("lines: ", text + L"\n" + text + L"\n");

  const std::vector<std::string> expected = {"path=" + Utf8(text), "lines: " + Utf8(text), "lines: " + Utf8(text)};
  EXPECT_EQ(Unstamped(FileText(path)), expected);
}

}  // namespace
}  // namespace kiv
