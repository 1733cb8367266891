#pragma once
// The client end of kiv-pipe-echo.exe's message-mode pipe: one request and
// its answer per round trip.

#include <cstdint>
#include <string>

#include "base/unique_handle.h"

namespace kiv::bench {

class PipeClient {
 public:
  // Opens the pipe for reading and writing and switches it to message reads.
  explicit PipeClient(const std::wstring& pipeName);

  bool ok() const { return static_cast<bool>(pipe_); }

  // Both are true when the whole request went out and an answer of exactly
  // answerSize bytes came back.
  // One TransactNamedPipe call.
  bool Transact(const void* request, uint32_t requestSize, void* answer, uint32_t answerSize);
  // WriteFile, then ReadFile.
  bool WriteThenRead(const void* request, uint32_t requestSize, void* answer, uint32_t answerSize);

 private:
  UniqueFileHandle pipe_;
};

}  // namespace kiv::bench
