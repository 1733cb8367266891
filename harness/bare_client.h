#pragma once
// A client of the platform written against the protocol alone, without the
// library: it creates the channel objects by their names with the same kinds
// the library uses, and runs one exchange at a time. It never takes the
// call lock; a test that shares a platform between clients takes it itself
// (MakeCallLockName).

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/unique_handle.h"

namespace kiv::test {

class BareClient {
 public:
  // Creates (or opens) the request, response and ready events and the call
  // area for the platform at platformPath.
  explicit BareClient(const std::wstring& platformPath);

  bool ok() const { return static_cast<bool>(view_); }
  const std::wstring& platformPath() const { return platformPath_; }

  bool WaitReady(DWORD timeoutMs) const;
  bool PlatformMutexExists() const;

  struct Answer {
    bool answered = false;  // false: the platform went away or the time ran out
    int32_t status = 0;
    uint32_t dataSize = 0;
    std::vector<int32_t> values;  // the whole values within min(dataSize, 1,056) bytes
    std::vector<uint8_t> bytes;   // the first min(dataSize, 1,056) bytes of data
    uint64_t elapsedMs = 0;       // from setting the request to the answer
  };

  // One exchange: writes command and inputs (data_size their byte count),
  // resets the response event, sets the request event, then waits in slices
  // of sliceMs for the answer while the platform mutex exists, at most
  // timeoutMs in all.
  Answer Call(int32_t command, const std::vector<int32_t>& inputs, DWORD timeoutMs = 15000);
  // The same with data_size set to dataSize whatever the inputs take.
  Answer CallWithSize(int32_t command, const std::vector<int32_t>& inputs, uint32_t dataSize,
                      DWORD timeoutMs = 15000);

  // Writes a request and signals it without waiting; Receive collects the
  // answer.
  void Send(int32_t command, const std::vector<int32_t>& inputs, uint32_t dataSize);
  Answer Receive(DWORD timeoutMs);

  HANDLE requestEvent() const { return requestEvent_.get(); }
  HANDLE readyEvent() const { return readyEvent_.get(); }
  uint8_t* area() const { return static_cast<uint8_t*>(view_.get()); }

  DWORD sliceMs = 1000;

 private:
  std::wstring platformPath_;
  UniqueHandle requestEvent_;
  UniqueHandle responseEvent_;
  UniqueHandle readyEvent_;
  UniqueHandle mapping_;
  UniqueMappedView view_;
  uint64_t sentAt_ = 0;
};

// A presence mutex for a process id: a test creates its own, or one for a
// made-up id to stand for another client process.
UniqueHandle CreatePresenceMutex(uint32_t processId);

// Starts the platform as the library does (application name = exePath,
// command line = quoted path, a space and arguments unless they are empty,
// working directory = the executable's folder, no handle inheritance, no
// console window), with
// KIV_PLATFORM_OPTIONS set to options in its environment only. Empty
// options leave the variable unset. Returns the process handle, or an empty
// one.
UniqueHandle StartPlatform(const std::wstring& exePath, const std::wstring& arguments, const std::wstring& options);

// The exit code once the process has ended within timeoutMs, else
// STILL_ACTIVE.
DWORD WaitForExitCode(HANDLE process, DWORD timeoutMs);

// Waits until the platform mutex of exePath exists, at most timeoutMs.
bool WaitForPlatformMutex(const std::wstring& exePath, DWORD timeoutMs);

// Opens the named event once it exists (SYNCHRONIZE | EVENT_MODIFY_STATE),
// waiting at most timeoutMs; never creates it, so its kind stays the one its
// creator chose.
UniqueHandle OpenEventWhenCreated(const std::wstring& name, DWORD timeoutMs);

}  // namespace kiv::test
