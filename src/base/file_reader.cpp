/*
 * Reads a file in chunks and, while the file is in use, starts the whole reading over until a
 * deadline passes. ReadFileBytes checks the path, gets the spelling for the system calls and runs
 * the retry loop, and ReadOnce makes one open-and-read pass. An error that ends the pass is
 * returned, while one that only cuts the data short travels separately through readError.
 * ReadFailureOutcome sorts the code of a failed call with the same IsInUse test that decided on
 * the retry.
 */
#include "base/file_reader.h"

#include <algorithm>

#include "base/path_helpers.h"
#include "base/unique_handle.h"

namespace kiv {
namespace {

constexpr DWORD kReadChunk = 64 * 1024;

bool IsInUse(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// One reading: ERROR_SUCCESS when the file was opened (a read error other
// than a lock violation is left in readError), else the error that ended it.
DWORD ReadOnce(const std::wstring& callPath, std::vector<uint8_t>& bytes, size_t maxBytes, DWORD& readError) {
  bytes.clear();
  readError = ERROR_SUCCESS;
  UniqueFileHandle file(::CreateFileW(callPath.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return ::GetLastError();
  size_t total = 0;
  while (total < maxBytes) {
    // With maxBytes 100,000 the first pass asks for 65,536 bytes and the second for the remaining
    // 34,464, so the limit is never exceeded.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(kReadChunk, maxBytes - total));
    bytes.resize(total + want);
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.data() + total, want, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_LOCK_VIOLATION) return error;
      readError = error;
      break;
    }
    total += got;
    // A successful read of zero bytes marks the end of the file; a short read alone does not end
    // the loop.
    if (got == 0) break;
  }
  // Cuts off the part of the last chunk that was sized but not filled, also after a read error.
  bytes.resize(total);
  return ERROR_SUCCESS;
}

}  // namespace

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes, size_t maxBytes, DWORD* readError) {
  bytes.clear();
  if (readError != nullptr) *readError = ERROR_SUCCESS;
  // The system would read the path only up to an embedded NUL and open
  // another file.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  const std::wstring callPath = PathForFileCalls(path);
  if (callPath.empty()) return false;
  const ULONGLONG deadline = ::GetTickCount64() + kFileInUseWaitMs;
  for (;;) {
    DWORD partError = ERROR_SUCCESS;
    const DWORD error = ReadOnce(callPath, bytes, maxBytes, partError);
    if (error == ERROR_SUCCESS) {
      if (readError != nullptr) *readError = partError;
      return true;
    }
    // The deadline is tested after an attempt, so even a slow first reading is made in full once.
    if (!IsInUse(error) || ::GetTickCount64() >= deadline) {
      bytes.clear();
      ::SetLastError(error);
      return false;
    }
    ::Sleep(kFileInUseStepMs);
  }
}

FileReadOutcome ReadFailureOutcome(DWORD error) {
  FileReadOutcome outcome;
  outcome.error = error;
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    outcome.state = FileReadState::kMissing;
  } else if (IsInUse(error)) {
    outcome.state = FileReadState::kInUse;
  } else {
    outcome.state = FileReadState::kCannotOpen;
  }
  return outcome;
}

}  // namespace kiv
