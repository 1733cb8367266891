#include "base/appended_lines.h"

#include <windows.h>

#include "base/path_helpers.h"

namespace kiv {
namespace {

OVERLAPPED LockPosition() {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(kAppendLockOffset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(kAppendLockOffset >> 32);
  return position;
}

// True once the lock is held; false when it stayed taken for the whole
// wait or cannot be taken at all.
bool TakeAppendLock(HANDLE file) {
  const ULONGLONG deadline = ::GetTickCount64() + kAppendLockWaitMs;
  for (;;) {
    OVERLAPPED position = LockPosition();
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position)) return true;
    if (::GetLastError() != ERROR_LOCK_VIOLATION || ::GetTickCount64() >= deadline) return false;
    ::Sleep(0);
  }
}

void ReleaseAppendLock(HANDLE file) {
  OVERLAPPED position = LockPosition();
  ::UnlockFileEx(file, 0, 1, 0, &position);
}

}  // namespace

bool AppendedLines::Open(const std::wstring& path) {
  failed_.store(false, std::memory_order_relaxed);
  const std::wstring callPath = PathForFileCalls(path);
  if (callPath.empty()) return false;
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end
  // of the file as it is then, whoever else appends.
  file_.reset(::CreateFileW(callPath.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file_ && ::GetFileType(file_.get()) != FILE_TYPE_DISK) file_.reset();
  return static_cast<bool>(file_);
}

void AppendedLines::Append(const char* bytes, size_t count) const {
  if (!IsOn()) return;
  const bool locked = TakeAppendLock(file_.get());
  DWORD written = 0;
  const BOOL wrote = ::WriteFile(file_.get(), bytes, static_cast<DWORD>(count), &written, nullptr);
  if (locked) ReleaseAppendLock(file_.get());
  if (!wrote || written != count) failed_.store(true, std::memory_order_relaxed);
}

}  // namespace kiv
