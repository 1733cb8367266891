#include "platform/platform_server.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/unique_handle.h"
#include "channel/call_channel.h"
#include "format/object_names.h"
#include "platform/client_registry.h"
#include "platform/exit_code.h"
#include "platform/request_handler.h"
#include "platform/trace_format.h"
#include "platform/trace_log.h"

namespace kiv::platform {
namespace {

// Only a name that no longer exists means the client has gone; a presence
// mutex this process may not open still shows a living client.
bool PresenceMutexExists(uint32_t processId) {
  UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, MakePresenceMutexName(processId).c_str()));
  if (mutex) return true;
  return ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

class PlatformServer {
 public:
  PlatformServer(const std::wstring& exePath, const PlatformOptions& options, TraceLog& trace)
      : exePath_(exePath), options_(options), trace_(trace), pid_(::GetCurrentProcessId()) {}

  int Run() {
    if (options_.startDelayMs != 0) ::Sleep(options_.startDelayMs);
    platformMutex_.reset(::CreateMutexW(nullptr, FALSE, MakePlatformMutexName(exePath_).c_str()));
    DWORD createError = ::GetLastError();
    if (!platformMutex_) return Leave(EXIT_CODE_NO_OBJECTS, "no-objects");
    if (createError == ERROR_ALREADY_EXISTS) {
      platformMutex_.reset();
      return Leave(EXIT_CODE_ALREADY_RUNNING, "already-running");
    }
    if (!OpenChannel()) return Leave(EXIT_CODE_NO_OBJECTS, "no-objects");
    ::ResetEvent(readyEvent_.get());

    if (options_.neverReady) {
      ::Sleep(options_.firstClientMs);
      return Leave(EXIT_CODE_NORMAL, "no-client");
    }
    const bool requestPending = TakePendingRequestOrRefuse();
    if (options_.readyDelayMs != 0) ::Sleep(options_.readyDelayMs);
    SetReady();
    if (requestPending) ServeOne();
    return ServeUntilIdle();
  }

 private:
  bool OpenChannel() {
    channel_ = CallChannel::Open(exePath_);
    if (!channel_) return false;
    readyEvent_ = CreateReadyEvent(exePath_);
    return static_cast<bool>(readyEvent_);
  }

  // A clear request event may mean that a predecessor took a request and
  // died without answering, while its client still waits under the call
  // lock, and keeps waiting as long as this platform's mutex exists. The
  // refusal ends that wait at once; every exchange resets the response event
  // before it signals its request, so no later one takes this signal for its
  // answer. The fields go in the order of an answer, data_size first.
  bool TakePendingRequestOrRefuse() {
    if (::WaitForSingleObject(channel_->RequestEvent(), 0) == WAIT_OBJECT_0) return true;
    channel_->DataSize() = 0;
    channel_->CommandStatus() = STATUS_LOST_REQUEST;
    ::SetEvent(channel_->ResponseEvent());
    return false;
  }

  int ServeUntilIdle() {
    ULONGLONG emptySince = ::GetTickCount64();
    ULONGLONG nextCheck = emptySince + options_.checkIntervalMs;
    for (;;) {
      ULONGLONG now = ::GetTickCount64();
      if (now >= nextCheck) {
        SignalAnswer();
        bool hadClients = !registry_.empty();
        for (uint32_t gone : registry_.DropAbsent(PresenceMutexExists)) {
          if (trace_.IsOpen()) trace_.Write(FormatDropLine(TraceLog::Now(), pid_, gone));
        }
        if (hadClients && registry_.empty()) emptySince = now;
        nextCheck = now + options_.checkIntervalMs;
      }
      uint32_t limit = registry_.EverRegistered() ? options_.idleExitMs : options_.firstClientMs;
      bool exitTimerRuns = registry_.empty() && limit != kNeverMs;
      if (exitTimerRuns && now - emptySince >= limit) {
        SignalAnswer();
        if (LeaveUnlessRequestPending()) return Leave(EXIT_CODE_NORMAL, registry_.EverRegistered() ? "idle" : "no-client");
        continue;
      }
      ULONGLONG timeout = nextCheck > now ? nextCheck - now : 0;
      if (exitTimerRuns) timeout = std::min<ULONGLONG>(timeout, emptySince + limit - now);
      DWORD waited = WaitForRequest(static_cast<DWORD>(timeout));
      if (waited == WAIT_OBJECT_0) {
        ServeOne();
      } else if (waited != WAIT_TIMEOUT) {
        SignalAnswer();
        return Leave(EXIT_CODE_NO_OBJECTS, "wait-failed");
      }
    }
  }

  // An answer written by ServeOne is signalled together with the wait for
  // the next request, in one kernel request. The client that gets it may
  // signal its next request before the wait begins; the request event, an
  // auto-reset event, holds it until this wait takes it, once.
  DWORD WaitForRequest(DWORD timeoutMs) {
    if (!answerWritten_) return ::WaitForSingleObject(channel_->RequestEvent(), timeoutMs);
    answerWritten_ = false;
    const DWORD waited = ::SignalObjectAndWait(channel_->ResponseEvent(), channel_->RequestEvent(), timeoutMs, FALSE);
    // A failure may have come before the signal.
    if (waited == WAIT_FAILED) answerWritten_ = true;
    return waited;
  }

  // Any work other than the wait for the next request comes after the answer
  // is out, so that the client never waits for it.
  void SignalAnswer() {
    if (!answerWritten_) return;
    answerWritten_ = false;
    ::SetEvent(channel_->ResponseEvent());
  }

  // A client may have seen the ready event just before it was reset and
  // already sent its request: that request is answered, and the platform
  // stays ready.
  bool LeaveUnlessRequestPending() {
    ::ResetEvent(readyEvent_.get());
    if (::WaitForSingleObject(channel_->RequestEvent(), 0) != WAIT_OBJECT_0) return true;
    SetReady();
    ServeOne();
    return false;
  }

  // The trace line goes out after the event is set, so that a waiting
  // client never waits for the trace; its stamp is the moment before.
  void SetReady() {
    LARGE_INTEGER readyAt{};
    ::QueryPerformanceCounter(&readyAt);
    ::SetEvent(readyEvent_.get());
    if (trace_.IsOpen())
      trace_.Write(FormatReadyLine(TraceLog::Now(), pid_, static_cast<uint64_t>(readyAt.QuadPart)));
  }

  void ServeOne() {
    uint8_t* area = channel_->Area();
    RequestOutcome outcome = HandleRequest(area, options_, registry_);
    if (trace_.IsOpen()) trace_.Write(FormatRequestLine(TraceLog::Now(), pid_, outcome));
    if (outcome.exitWithoutAnswer) {
      if (trace_.IsOpen())
        trace_.Write(FormatExitLine(TraceLog::Now(), pid_, EXIT_CODE_EXIT_DURING_CALL, "exit-during-call"));
      ::ExitProcess(EXIT_CODE_EXIT_DURING_CALL);
    }
    if (outcome.delayMs != 0) ::Sleep(outcome.delayMs);
    WriteAnswer(outcome, area);
    answerWritten_ = true;
  }

  // The platform mutex goes first, so that a client that finds it absent
  // may start a successor at once.
  int Leave(int code, const char* reason) {
    if (readyEvent_) ::ResetEvent(readyEvent_.get());
    if (platformMutex_ && options_.leaveDelayMs != 0) ::Sleep(options_.leaveDelayMs);
    platformMutex_.reset();
    if (trace_.IsOpen()) trace_.Write(FormatExitLine(TraceLog::Now(), pid_, code, reason));
    return code;
  }

  const std::wstring exePath_;
  const PlatformOptions& options_;
  TraceLog& trace_;
  const uint32_t pid_;
  ClientRegistry registry_;

  UniqueHandle platformMutex_;
  std::optional<CallChannel> channel_;
  UniqueHandle readyEvent_;
  bool answerWritten_ = false;
};

}  // namespace

int RunPlatform(const std::wstring& exePath, StartedBy startedBy, const std::wstring& optionsText,
                const PlatformOptions& options) {
  TraceLog trace;
  if (!options.tracePath.empty() && !trace.Open(options.tracePath)) {
    std::fprintf(stderr, "KivPlatform: cannot open the trace file %s\n", ToUtf8(options.tracePath).c_str());
    return EXIT_CODE_NO_TRACE;
  }
  uint32_t pid = ::GetCurrentProcessId();
  if (trace.IsOpen()) trace.Write(FormatStartLine(TraceLog::Now(), pid, startedBy, optionsText));
  if (options.exitAtStart) {
    if (trace.IsOpen()) trace.Write(FormatExitLine(TraceLog::Now(), pid, EXIT_CODE_EXIT_AT_START, "exit-at-start"));
    return EXIT_CODE_EXIT_AT_START;
  }
  PlatformServer server(exePath, options, trace);
  return server.Run();
}

}  // namespace kiv::platform
