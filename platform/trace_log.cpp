/*
 * Connects the trace formatting to the appended file: Now stamps from the UTC system clock, and
 * Write passes a line on unchanged, adding no newline.
 */
#include "platform/trace_log.h"

#include "platform/trace_format.h"

namespace kiv::platform {

bool TraceLog::Open(const std::wstring& path) { return file_.Open(path); }

void TraceLog::Write(const std::string& line) { file_.Append(line.data(), line.size()); }

std::string TraceLog::Now() {
  SYSTEMTIME st;
  ::GetSystemTime(&st);
  return FormatTraceTime(TraceTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds});
}

}  // namespace kiv::platform
