/*
 * Writes trace lines as UTF-8 to a file whose path comes from an environment variable. Line
 * formats a single message and Lines splits a finished text; both return at once when IsOn is
 * false and otherwise go through Write, which adds the UTC time, process id and thread id and
 * appends the line in one call.
 */
#include "base/trace_file.h"

#include <windows.h>

#include <cstdarg>
#include <cstdint>

#include "base/path_form.h"
#include "base/text_pieces.h"

namespace kiv {

void TraceFile::OpenFromEnvironment(const wchar_t* variable) {
  // The size with the terminating NUL.
  const DWORD size = ::GetEnvironmentVariableW(variable, nullptr, 0);
  // Zero means that the variable could not be read, one that it holds only the NUL.
  if (size <= 1) return;
  std::wstring path(size, L'\0');
  // On success the call returns the length without the NUL; any other result means that the value
  // changed between the two calls or could not be read.
  if (::GetEnvironmentVariableW(variable, &path[0], size) != size - 1) return;
  // Removes the place of the NUL, without which IsFullyQualifiedPath would refuse every path.
  path.pop_back();
  if (!IsFullyQualifiedPath(path)) return;
  file_.Open(path);
}

void TraceFile::Line(const char* format, ...) const {
  if (!IsOn()) return;
  std::wstring text;
  va_list args;
  va_start(args, format);
  AppendFormatV(text, format, args);
  va_end(args);
  Write("", text.data(), text.size());
}

void TraceFile::Lines(const char* prefix, const std::wstring& text) const {
  if (!IsOn()) return;
  size_t start = 0;
  // A line counts only when '\n' ends it: "a\nb\n" writes two lines, "a\nb" just the first.
  for (size_t end = text.find(L'\n'); end != std::wstring::npos; end = text.find(L'\n', start)) {
    Write(prefix, text.data() + start, end - start);
    start = end + 1;
  }
}

void TraceFile::Write(const char* prefix, const wchar_t* text, size_t count) const {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  std::wstring line;
  AppendFormat(line, "%4u-%2u-%2uT%2u:%2u:%2u.%3uZ %u %u %s", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond, now.wMilliseconds, static_cast<uint32_t>(::GetCurrentProcessId()),
               static_cast<uint32_t>(::GetCurrentThreadId()), prefix);
  // The text is a slice without a NUL of its own, so it is appended by count.
  line.append(text, count);
  line += L'\n';
  // A UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair, two
  // units, takes four).
  std::string bytes(line.size() * 3, '\0');
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &bytes[0],
                                         static_cast<int>(bytes.size()), nullptr, nullptr);
  if (size <= 0) return;
  file_.Append(bytes.data(), static_cast<size_t>(size));
}

}  // namespace kiv
