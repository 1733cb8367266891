/*
 * Opens a named pipe in message read mode and offers two ways to make the same round trip, one
 * combined call or a separate write and read.
 */
#include "bench/support/pipe_client.h"

#include <windows.h>

namespace kiv::bench {

PipeClient::PipeClient(const std::wstring& pipeName) {
  UniqueFileHandle pipe(::CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!pipe) return;
  // A client handle starts in byte read mode, in which TransactNamedPipe fails.
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return;
  // Stored only after both steps succeeded, so ok() is false if either failed.
  pipe_ = std::move(pipe);
}

bool PipeClient::Transact(const void* request, uint32_t requestSize, void* answer, uint32_t answerSize) {
  DWORD received = 0;
  if (!::TransactNamedPipe(pipe_.get(), const_cast<void*>(request), requestSize, answer, answerSize, &received,
                           nullptr))
    return false;
  return received == answerSize;
}

bool PipeClient::WriteThenRead(const void* request, uint32_t requestSize, void* answer, uint32_t answerSize) {
  DWORD sent = 0;
  if (!::WriteFile(pipe_.get(), request, requestSize, &sent, nullptr) || sent != requestSize) return false;
  DWORD received = 0;
  // An answer longer than the buffer makes ReadFile fail; a shorter one is caught by the count
  // below.
  if (!::ReadFile(pipe_.get(), answer, answerSize, &received, nullptr)) return false;
  return received == answerSize;
}

}  // namespace kiv::bench
