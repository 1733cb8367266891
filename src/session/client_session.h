#pragma once
// The library's one connection to the platform process per process, shared
// through a reference count (AcquireSession / ReleaseSession).
//
// Construction decides the platform path and creates, under names formed
// from it, the call lock, the request and response events and the call area;
// a failure there leaves the session uninitialised for the rest of its life.
// When no platform was found (an empty path) nothing is created, every
// Connect reports the platform not ready at once, and each later acquire
// decides again, building the objects once a path is found.
//
// Connect starts the platform while its mutex is absent, waits for its ready
// event and registers the calling process and thread with command 0, all
// under the call lock. Each of readyTries tries waits up to readyWaitMs, in
// answer slices, and is over early when no platform can become ready in it:
// the start failed, or the process it started ended (or none was started)
// while the platform mutex is absent. A process that ended while the mutex
// exists lost to another instance, which the try waits for. A process the
// try started that still runs at the end of its wait without the platform
// mutex existing is ended; one that holds the mutex is left alone. When
// command 0 fails because the platform went away (not a refusal), the
// connect goes back to its next try once.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "base/named_mutex.h"
#include "base/trace_file.h"
#include "base/unique_handle.h"
#include "channel/call_channel.h"
#include "channel/call_transport.h"
#include "format/call_arg_list.h"

namespace kiv {

constexpr int32_t CMD_CONNECT = 0;

// The waits of the connect and call steps. The shipped values are the
// defaults; only the session tests change them (SetSessionTimingsForTesting).
struct SessionTimings {
  uint32_t readyWaitMs = 60000;
  uint32_t readyTries = 3;
  uint32_t answerSliceMs = 1000;
};
const SessionTimings& GetSessionTimings();
void SetSessionTimingsForTesting(const SessionTimings& timings);

// The file named by this variable, a fully qualified path, receives the
// session's trace (docs/trace.md); it is read once, when the session is built.
constexpr wchar_t kClientTraceVariable[] = L"KIV_CLIENT_TRACE";

// The destructor releases the channel (view, mapping, response event,
// request event), then the call lock, then the presence mutex, then the
// trace file: the members are declared in the reverse order, and a new one
// must keep to it.
//
// With the trace on, the session writes the decision, the names, each
// connect step and each call that fails; a call that succeeds writes
// nothing, and with the trace off nothing is formatted at all.
class ClientSession {
 public:
  ClientSession();  // runs Initialize; a failure only leaves it uninitialised
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // For a session that found no platform: decides again and builds the
  // objects when a path is found now; true when built. Nothing for any
  // other session. Only under the session guard: two at once would race.
  bool DecideAgainWithoutPlatform();
  // A result code of the public interface, or the platform's own result for
  // command 0. CLIENT_E_CALL_FAILED when the call lock cannot be taken.
  uint32_t Connect();
  bool Call(int32_t command, const CallArgList& inputs, const CallArgList& outputs);
  bool IsPlatformAlive();
  int32_t GetSessionValue() const { return sessionValue_.load(std::memory_order_relaxed); }

  bool IsInitialized() const { return state_.load(std::memory_order_acquire) == State::kBuilt; }

 private:
  enum class State : uint8_t {
    kNotBuilt,        // a step of the build failed: for the session's whole life
    kWithoutPlatform,  // no platform path: nothing named, decided again at each acquire
    kBuilt,
  };

  bool Initialize();
  void PreparePlatformPath();
  ExchangeTerms Terms();
  // The tries of a connect from tries on, each counted in tries as it
  // begins; true once the platform is ready.
  bool AwaitReadyPlatform(HANDLE readyEvent, const SessionTimings& timings, uint32_t& tries);
  // The decision's report, and the object names formed from its path,
  // written to the trace; report is used up.
  void TraceDecision(std::wstring& report) const;
  // Marks the session not built and writes why; returns false.
  bool NotBuilt(const char* reason);
  // The trace lines of a call that did not plainly succeed, with what an
  // abandoned call lock's holder settled; returns whether it was answered.
  bool TraceExchange(int32_t command, ExchangeResult result,
                     AbandonedExchange settled = AbandonedExchange::kNothingCame) const;

  TraceFile trace_;
  std::wstring platformPath_;
  std::wstring platformMutexName_;
  UniqueHandle presenceMutex_;
  std::optional<NamedMutex> callLock_;
  // Present exactly when the session is built.
  std::optional<CallChannel> channel_;
  // Stored with release once every member it stands for is written; calls
  // on other threads read it with acquire before they touch any of them.
  std::atomic<State> state_{State::kNotBuilt};
  // Written by every connect, read by commands on other threads.
  std::atomic<int32_t> sessionValue_{0};
};

// The process's session, shared through a reference count. The count and
// the session pointer change only under the session guard, a process-private
// mutex made on first use and destroyed when the library is unloaded.

// The session, or null; read without the guard. It is published only once
// built completely, so a caller sees null or a whole session, never one
// under construction. A caller must not drop the last reference while
// another thread is inside a call: the session is deleted under it.
ClientSession* CurrentSession();

// Takes one reference; the first builds the session. Returns the session,
// or null when it could not be built: that failed state stays, and every
// acquire returns null, until the count returns to 0. The reference is
// counted before the session is built, so an allocation failure that
// propagates from here has taken it too. Null, with no reference taken,
// when the session guard cannot be locked.
ClientSession* AcquireSession();
// Drops one reference; the release that brings the count to 0 destroys the
// session. A release at 0, or one that cannot lock the guard, changes
// nothing.
void ReleaseSession();

}  // namespace kiv
