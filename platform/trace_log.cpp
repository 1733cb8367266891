#include "platform/trace_log.h"

#include "platform/trace_format.h"

namespace kiv::platform {

bool TraceLog::Open(const std::wstring& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of
  // the file, also when another process appended meanwhile.
  file_.reset(::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(file_);
}

void TraceLog::Write(const std::string& line) {
  if (!file_) return;
  DWORD written = 0;
  ::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string TraceLog::Now() {
  SYSTEMTIME st;
  ::GetSystemTime(&st);
  return FormatTraceTime(TraceTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds});
}

}  // namespace kiv::platform
