#pragma once
// The library's one connection to the platform process per process, shared
// through a reference count (AcquireSession / ReleaseSession).

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "channel/call_arg_list.h"
#include "session/named_mutex.h"

namespace kiv {

constexpr int32_t CMD_CONNECT = 0;
constexpr uint32_t CALL_DATA_CAPACITY = 1056;  // bytes of the data field
constexpr uint32_t CALL_AREA_SIZE = 0x20 + CALL_DATA_CAPACITY;  // 1,088

// The waits of the connect and call steps. The shipped values are the
// defaults; only the session tests change them (SetSessionTimingsForTesting).
struct SessionTimings {
  uint32_t readyWaitMs = 60000;
  uint32_t readyTries = 3;
  uint32_t answerSliceMs = 1000;
};
const SessionTimings& GetSessionTimings();
void SetSessionTimingsForTesting(const SessionTimings& timings);

class ClientSession {
 public:
  ClientSession();  // runs Initialize; a failure only leaves it uninitialised
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  bool Initialize();
  void PreparePlatformPath();
  // A result code of the public interface, or the platform's own result for
  // command 0.
  uint32_t Connect();
  bool Call(int32_t command, const CallArgList& inputs, const CallArgList& outputs);
  bool IsPlatformAlive();
  int32_t GetSessionValue() const { return sessionValue; }
  void Close();

  bool IsInitialized() const { return initialized; }
  const std::wstring& PlatformPath() const { return platformPath; }

 private:
  bool initialized = false;
  HANDLE hPresenceMutex = nullptr;
  std::wstring platformPath;
  std::wstring platformMutexName;
  std::unique_ptr<NamedMutex> callLock;
  HANDLE hRequestEvent = nullptr;
  HANDLE hResponseEvent = nullptr;
  HANDLE hCallAreaMapping = nullptr;
  void* callAreaView = nullptr;
  volatile int32_t* pCommandStatus = nullptr;
  volatile uint32_t* pDataSize = nullptr;
  uint8_t* pData = nullptr;
  int32_t dataCapacity = 0;
  int32_t sessionValue = 0;
};

// Process-wide session state. sessionGuard is made on first use.
extern ClientSession* sessionInstance;
extern int32_t sessionRefCount;
NamedMutex& SessionGuard();

void AcquireSession();
void ReleaseSession();

}  // namespace kiv
