/*
 * Writes a complete set of bytes to a uniquely named temporary file and then lets a
 * caller-supplied function put it in place of the target. ReplaceFileContents runs the steps in a
 * fixed order: create, write, flush, close, replace. Each failure turns the thread's last error
 * into text before cleaning up, because closing and deleting can change that error.
 */
#include "tools/file_replace.h"

#include <windows.h>

#include <atomic>

#include "base/unique_handle.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

std::wstring LastErrorText() { return ErrorText(::GetLastError()); }

// A new file beside path, created exclusively so that concurrent writers
// never share one.
UniqueFileHandle CreateTemporaryBeside(const std::wstring& path, std::wstring& temporaryPath, std::wstring& error) {
  // The process id keeps processes apart, the shared counter keeps threads and repeated tries
  // apart: "h" in process 42 gives "h.kivctl-42-0.tmp", then "h.kivctl-42-1.tmp".
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = path + L".kivctl-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(counter++) + L".tmp";
    UniqueFileHandle file(::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    // Only a name already taken, such as a leftover from an interrupted run, is worth another
    // number; other errors would come back on each try.
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error = L"cannot create a temporary file beside " + path + L": " + LastErrorText();
  return UniqueFileHandle();
}

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = bytes.size() - done;
    // WriteFile takes a DWORD length, so the pieces stay at 1 MiB or less: 2.5 MiB goes out in
    // three calls.
    const DWORD chunk = left > 0x100000 ? 0x100000 : static_cast<DWORD>(left);
    DWORD written = 0;
    // A successful call that wrote nothing counts as failure, or the loop would never end.
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

bool MoveFileOver(const std::wstring& from, const std::wstring& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool ReplaceFileContents(const std::wstring& path, const std::vector<uint8_t>& bytes, const FileReplacer& replace,
                         std::wstring& error) {
  std::wstring temporaryPath;
  {
    // The inner block closes the handle before replace runs; the file is opened without sharing,
    // so it could not be renamed while open.
    UniqueFileHandle file = CreateTemporaryBeside(path, temporaryPath, error);
    if (!file) return false;
    if (!WriteAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) {
      error = L"cannot write " + temporaryPath + L": " + LastErrorText();
      file.reset();
      ::DeleteFileW(temporaryPath.c_str());
      return false;
    }
  }
  if (!replace(temporaryPath, path)) {
    error = L"cannot put the new file in place of " + path + L": " + LastErrorText();
    ::DeleteFileW(temporaryPath.c_str());
    return false;
  }
  return true;
}

}  // namespace kiv
