#pragma once
// A file that several processes append lines to at once (the library's and
// the platform's traces), written so that no line is lost, cut or mixed
// with another and no write can hold its caller for long:
//
//   - the file is opened for appending only (FILE_APPEND_DATA) and for
//     reading (FILE_READ_DATA, which the lock below needs), shared with
//     every other reader, writer and deleter, created when missing;
//   - the handle is kept only for a disk file (GetFileType is
//     FILE_TYPE_DISK): a pipe, a FIFO or a character device such as NUL can
//     block a write until its reader reads, and is closed at once;
//   - each line is one WriteFile of the whole line, made while this handle
//     holds an exclusive lock on one byte at offset kAppendLockOffset, far
//     beyond any data, so appenders of every process take turns. Windows
//     makes one write to an append-only handle atomic by itself; some
//     systems that run Windows programs (Wine) do not, and two appenders
//     can then land on the same end of the file, one overwriting the other.
//     The lock is waited for at most kAppendLockWaitMs (its holder needs it
//     for one write); the line is then written without it;
//   - the first write that fails or writes less than the whole line turns
//     the file off for good: no later line is formatted or written.
//
// A disk file on a share that stops answering can still hold the one write
// that meets it until the system gives up on the share.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unique_handle.h"

namespace kiv {

constexpr uint64_t kAppendLockOffset = 0x7FFFFFFF00000000ull;
constexpr uint32_t kAppendLockWaitMs = 200;

class AppendedLines {
 public:
  AppendedLines() = default;  // off

  // True when path (of any length the system takes) could be opened and
  // names a disk file; the file stays off otherwise.
  bool Open(const std::wstring& path);

  bool IsOn() const { return file_ && !failed_.load(std::memory_order_relaxed); }

  // One whole line, its line break included. May be called from several
  // threads at once.
  void Append(const char* bytes, size_t count) const;

 private:
  UniqueFileHandle file_;
  // Set instead of closing the handle: another thread may be writing
  // through it.
  mutable std::atomic<bool> failed_{false};
};

}  // namespace kiv
