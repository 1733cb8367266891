/*
 * Drives a platform process from the test side: it starts the executable, creates or opens the
 * named events and shared memory, and passes one request and its answer at a time through that
 * memory. Send fills the area and signals the request event; Receive waits for the response event
 * and reads the answer from the same bytes, so a second Send before Receive overwrites the first.
 * Whether the platform lives is judged by opening its named mutex, not by a process handle.
 */
#include "harness/bare_client.h"

#include <algorithm>
#include <cstring>

#include "format/object_names.h"
#include "format/value_stream.h"

namespace kiv::test {
namespace {

// Layout of the call area: the command, and later the status, at byte 0, the data size at 0x10,
// the data from 0x20 on; 32 + 1056 makes 1088 bytes in all.
constexpr uint32_t kDataOffset = 0x20;
constexpr uint32_t kDataSizeOffset = 0x10;
constexpr uint32_t kDataCapacity = 1056;
constexpr uint32_t kAreaSize = kDataOffset + kDataCapacity;

// If an event of this name already exists, CreateEventW opens it and ignores manualReset, so
// whoever creates it first fixes its kind.
UniqueHandle CreateNamedEvent(ObjectRole role, const std::wstring& path, bool manualReset) {
  return UniqueHandle(::CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, MakeObjectName(role, path).c_str()));
}

// The handle closes again on return, so the check itself does not keep the mutex alive.
bool MutexExists(const std::wstring& name) {
  UniqueHandle mutex(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str()));
  return static_cast<bool>(mutex);
}

// The current environment without KIV_PLATFORM_OPTIONS, plus options unless
// empty, as a block for CreateProcessW.
std::wstring EnvironmentWithOptions(const std::wstring& options) {
  static const std::wstring kKey = L"KIV_PLATFORM_OPTIONS=";
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* p = strings; p != nullptr && *p != L'\0'; p += std::wcslen(p) + 1) {
    std::wstring entry = p;
    // Windows ignores case in variable names, so an inherited entry in another case is dropped
    // too; the '=' in kKey spares longer names that merely start alike.
    if (_wcsnicmp(entry.c_str(), kKey.c_str(), kKey.size()) == 0) continue;
    block += entry;
    block += L'\0';
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  if (!options.empty()) {
    block += kKey + options;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

BareClient::BareClient(const std::wstring& platformPath) : platformPath_(platformPath) {
  requestEvent_ = CreateNamedEvent(ObjectRole::kRequestEvent, platformPath, false);
  responseEvent_ = CreateNamedEvent(ObjectRole::kResponseEvent, platformPath, false);
  readyEvent_ = CreateNamedEvent(ObjectRole::kReadyEvent, platformPath, true);
  // Any failure here or below leaves view_ empty, which is what ok() reports.
  if (!requestEvent_ || !responseEvent_ || !readyEvent_) return;
  mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kAreaSize,
                                      MakeObjectName(ObjectRole::kCallArea, platformPath).c_str()));
  if (!mapping_) return;
  view_.reset(::MapViewOfFile(mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kAreaSize));
}

bool BareClient::WaitReady(DWORD timeoutMs) const {
  return ::WaitForSingleObject(readyEvent_.get(), timeoutMs) == WAIT_OBJECT_0;
}

bool BareClient::PlatformMutexExists() const { return MutexExists(MakePlatformMutexName(platformPath_)); }

BareClient::Answer BareClient::Call(int32_t command, const std::vector<int32_t>& inputs, DWORD timeoutMs) {
  return CallWithSize(command, inputs, static_cast<uint32_t>(inputs.size() * 4), timeoutMs);
}

BareClient::Answer BareClient::CallWithSize(int32_t command, const std::vector<int32_t>& inputs, uint32_t dataSize,
                                            DWORD timeoutMs) {
  Send(command, inputs, dataSize);
  return Receive(timeoutMs);
}

void BareClient::Send(int32_t command, const std::vector<int32_t>& inputs, uint32_t dataSize) {
  uint8_t* base = area();
  std::memcpy(base, &command, sizeof command);
  ValueStream stream(base + kDataOffset, kDataCapacity, STREAM_WRITE);
  for (int32_t v : inputs) stream.WriteUInt32(static_cast<uint32_t>(v));
  std::memcpy(base + kDataSizeOffset, &dataSize, sizeof dataSize);
  ::ResetEvent(responseEvent_.get());
  // Receive counts its timeout from here, not from its own call, so time spent between Send and
  // Receive uses it up. The response event is reset before the request is set; the other way
  // round, the signal of a fast answer could be erased.
  sentAt_ = ::GetTickCount64();
  ::SetEvent(requestEvent_.get());
}

BareClient::Answer BareClient::Receive(DWORD timeoutMs) {
  Answer answer;
  for (;;) {
    uint64_t waited = ::GetTickCount64() - sentAt_;
    if (waited >= timeoutMs) return answer;
    // With sliceMs 1000 and timeoutMs 1500, an unanswered request waits 1000 ms, checks the mutex,
    // then waits about 500 ms more.
    DWORD slice = static_cast<DWORD>(std::min<uint64_t>(sliceMs, timeoutMs - waited));
    if (::WaitForSingleObject(responseEvent_.get(), slice) == WAIT_OBJECT_0) break;
    if (!PlatformMutexExists()) return answer;
  }
  answer.elapsedMs = ::GetTickCount64() - sentAt_;
  answer.answered = true;
  const uint8_t* base = area();
  std::memcpy(&answer.status, base, sizeof answer.status);
  std::memcpy(&answer.dataSize, base + kDataSizeOffset, sizeof answer.dataSize);
  uint32_t readable = std::min(answer.dataSize, kDataCapacity);
  answer.bytes.assign(base + kDataOffset, base + kDataOffset + readable);
  ValueStream stream(answer.bytes.data(), readable);
  // A tail shorter than four bytes stays in bytes only: 10 readable bytes give two values.
  while (stream.BytesLeft() >= 4) {
    uint32_t v;
    stream.ReadUInt32(v);
    answer.values.push_back(static_cast<int32_t>(v));
  }
  return answer;
}

// The mutex lasts only while a handle to it is open, so the caller must hold on to the result.
UniqueHandle CreatePresenceMutex(uint32_t processId) {
  return UniqueHandle(::CreateMutexW(nullptr, FALSE, MakePresenceMutexName(processId).c_str()));
}

UniqueHandle StartPlatform(const std::wstring& exePath, const std::wstring& arguments, const std::wstring& options) {
  std::wstring commandLine = L"\"" + exePath + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  // C:\a\p.exe gives C:\a\. Without a separator, npos + 1 wraps to 0, the folder is empty and the
  // child inherits the current directory.
  std::wstring folder = exePath.substr(0, exePath.find_last_of(L"\\/") + 1);
  std::wstring environment = EnvironmentWithOptions(options);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                        &environment[0], folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    return UniqueHandle();
  }
  UniqueHandle thread(info.hThread);
  return UniqueHandle(info.hProcess);
}

DWORD WaitForExitCode(HANDLE process, DWORD timeoutMs) {
  if (::WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(process, &code);
  return code;
}

bool WaitForPlatformMutex(const std::wstring& exePath, DWORD timeoutMs) {
  // Nothing signals the creation of a named object: poll it.
  std::wstring name = MakePlatformMutexName(exePath);
  uint64_t start = ::GetTickCount64();
  while (!MutexExists(name)) {
    if (::GetTickCount64() - start >= timeoutMs) return false;
    ::Sleep(5);
  }
  return true;
}

UniqueHandle OpenEventWhenCreated(const std::wstring& name, DWORD timeoutMs) {
  uint64_t start = ::GetTickCount64();
  for (;;) {
    UniqueHandle event(::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str()));
    if (event || ::GetTickCount64() - start >= timeoutMs) return event;
    ::Sleep(5);
  }
}

}  // namespace kiv::test
