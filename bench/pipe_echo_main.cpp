// kiv-pipe-echo.exe: the named-pipe server of the benchmark, the common
// alternative to the shared call area.
//
//   kiv-pipe-echo.exe PIPE_NAME READY_EVENT_NAME
//
// Creates the message-mode pipe PIPE_NAME for one client, sets the event
// READY_EVENT_NAME (which the caller created) once the pipe can be opened,
// and sends every message back unchanged until the client closes its end.
// Exit code 0 once the client has gone; 2 for bad arguments; 3 when the pipe
// or the event cannot be made or opened.

#include <windows.h>

#include <cstdio>

#include "base/unique_handle.h"

namespace {

// The largest message: a whole call area.
constexpr DWORD kMessageCapacity = 1088;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kiv-pipe-echo.exe PIPE_NAME READY_EVENT_NAME\n");
    return 2;
  }
  kiv::UniqueFileHandle pipe(::CreateNamedPipeW(argv[1], PIPE_ACCESS_DUPLEX,
                                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                                kMessageCapacity, kMessageCapacity, 0, nullptr));
  kiv::UniqueHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]));
  if (!pipe || !ready) {
    std::fprintf(stderr, "kiv-pipe-echo: cannot create the pipe or open the event (error %lu)\n", ::GetLastError());
    return 3;
  }
  ::SetEvent(ready.get());
  if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
    std::fprintf(stderr, "kiv-pipe-echo: no client came (error %lu)\n", ::GetLastError());
    return 3;
  }
  BYTE message[kMessageCapacity];
  for (;;) {
    DWORD received = 0;
    if (!::ReadFile(pipe.get(), message, kMessageCapacity, &received, nullptr)) break;
    DWORD sent = 0;
    if (!::WriteFile(pipe.get(), message, received, &sent, nullptr)) break;
  }
  return 0;
}
