#pragma once
// The library's one connection to the platform process per process, shared
// through a reference count (AcquireSession / ReleaseSession).
//
// Construction decides the platform path once and creates, under names formed
// from it, the call lock, the request and response events and the call area;
// a failure there leaves the session uninitialised for the rest of its life.
// Connect starts the platform while its mutex is absent, waits for its ready
// event and registers the calling process and thread with command 0, all
// under the call lock.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/named_mutex.h"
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

// The destructor releases the channel (view, mapping, response event,
// request event), then the call lock, then the presence mutex: the members
// are declared in the reverse order, and a new one must keep to it.
class ClientSession {
 public:
  ClientSession();  // runs Initialize; a failure only leaves it uninitialised
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  bool Initialize();
  void PreparePlatformPath();
  // A result code of the public interface, or the platform's own result for
  // command 0.
  uint32_t Connect();
  bool Call(int32_t command, const CallArgList& inputs, const CallArgList& outputs);
  bool IsPlatformAlive();
  int32_t GetSessionValue() const { return sessionValue_; }

  bool IsInitialized() const { return channel_.has_value(); }
  const std::wstring& PlatformPath() const { return platformPath_; }

 private:
  ExchangeTerms Terms();

  std::wstring platformPath_;
  std::wstring platformMutexName_;
  UniqueHandle presenceMutex_;
  std::optional<NamedMutex> callLock_;
  // Present exactly when the session is initialised.
  std::optional<CallChannel> channel_;
  int32_t sessionValue_ = 0;
};

// Process-wide session state, guarded by SessionGuard(), which is made on
// first use and destroyed when the library is unloaded. The remote calls
// read sessionInstance without the guard.
extern ClientSession* sessionInstance;
extern int32_t sessionRefCount;
NamedMutex& SessionGuard();

// The first acquire builds the session with a count of 1; the release that
// brings the count to exactly 0 destroys it. A release below 0 changes
// nothing else.
void AcquireSession();
void ReleaseSession();

}  // namespace kiv
