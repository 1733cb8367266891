#pragma once
// The Windows error numbers (GetLastError) that the library can meet, with
// their names from the system's headers, for the trace and kivctl. The
// table is portable code: nothing here needs <windows.h>, so a number and
// its name are checked on every build, and a test on Windows compares them
// with the headers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv {

struct WindowsErrorInfo {
  uint32_t code;
  const char* name;      // "ERROR_DIRECTORY"
  const char* meaning;   // one line, lower case, no full stop
  const char* whenMet;   // where the library meets it, one line
};

// "ERROR_DIRECTORY" for 267; null for a number outside the table.
const char* WindowsErrorName(uint32_t code);

// The whole entry; null for a number outside the table. Entries are in
// ascending order of code, each code once.
const WindowsErrorInfo* FindWindowsError(uint32_t code);
const WindowsErrorInfo* KnownWindowsErrors(size_t& count);

// "267 (ERROR_DIRECTORY)": the decimal number, then one space and the name
// in parentheses when the table has it; "12345" alone otherwise. This is
// how every error number appears in the trace (AppendFormat's %e) and in
// kivctl's messages.
void AppendWindowsError(std::wstring& text, uint32_t code);
// " (ERROR_DIRECTORY)" alone, after a number written already; nothing for a
// number outside the table. The DLL needs no more than this of the table.
void AppendWindowsErrorName(std::wstring& text, uint32_t code);

}  // namespace kiv
