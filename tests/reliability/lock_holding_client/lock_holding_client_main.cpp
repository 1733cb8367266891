// kiv_lock_holding_client: a client process that the test terminates while
// it holds the call lock of a platform.
//
//   kiv_lock_holding_client.exe lock FOLDER HELD_EVENT
//       takes the call lock of FOLDER\KivPlatform.exe by its name (creating
//       it when no session exists yet), sets the event HELD_EVENT and waits
//       to be terminated
//   kiv_lock_holding_client.exe exchange FOLDER STAGE HELD_EVENT
//       takes the call lock of FOLDER\KivPlatform.exe by its name and runs
//       command 1 with the inputs 4321 and 1234 by hand (the channel's
//       objects must exist) up to STAGE, then sets HELD_EVENT and waits to be
//       terminated: "written" (the request written, the response event
//       reset, nothing signalled), "signalled" (the request event set, the
//       answer not read), "answered" (the answer read; up to 20 s)
//   kiv_lock_holding_client.exe init FOLDER
//       loads FOLDER\kivclient.dll and calls ClientInit, which holds the call
//       lock while it starts the platform and waits for it to be ready
//   kiv_lock_holding_client.exe call FOLDER COMMAND
//       ClientInit, then ClientCommandN (N = 3, 5 or 7), which holds the call
//       lock until the platform answers
//   kiv_lock_holding_client.exe call-on-event FOLDER COMMAND GO_EVENT
//       loads FOLDER\kivclient_testhooks.dll with an answer slice of 60 s, so
//       that its call outwaits a platform that has gone for a minute; then
//       ClientInit, waits for the event GO_EVENT, then ClientCommandN
//
// Whatever it gets back it prints as "result=0x..." and waits to be
// terminated; it ends by itself only on bad arguments or objects that are
// missing (exit code 2), or an exchange by hand left unanswered (3).

#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/unique_handle.h"
#include "format/call_area.h"
#include "format/object_names.h"
#include "kivclient.h"
#include "sample/client_library.h"

namespace kiv::test {
namespace {

[[noreturn]] void WaitToBeTerminated() {
  for (;;) ::Sleep(INFINITE);
}

void PrintResult(const char* key, KIVRESULT result) {
  std::printf("%s=0x%08" PRIX32 "\n", key, static_cast<uint32_t>(result));
  std::fflush(stdout);
}

int Run(int argc, wchar_t** argv) {
  const std::wstring mode = argc >= 3 ? argv[1] : L"";
  std::wstring folder = argc >= 3 ? argv[2] : L"";
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';

  if (mode == L"lock" && argc == 4) {
    UniqueHandle held(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]));
    UniqueHandle callLock(::CreateMutexW(nullptr, FALSE, MakeCallLockName(folder + L"KivPlatform.exe").c_str()));
    if (!held || !callLock) return 2;
    ::WaitForSingleObject(callLock.get(), INFINITE);
    ::SetEvent(held.get());
    WaitToBeTerminated();
  }

  if (mode == L"exchange" && argc == 5) {
    const std::wstring stage = argv[3];
    const std::wstring platformPath = folder + L"KivPlatform.exe";
    UniqueHandle held(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[4]));
    UniqueHandle callLock(::CreateMutexW(nullptr, FALSE, MakeCallLockName(platformPath).c_str()));
    UniqueHandle request(
        ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, MakeObjectName(ObjectRole::kRequestEvent, platformPath).c_str()));
    UniqueHandle response(::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE,
                                       MakeObjectName(ObjectRole::kResponseEvent, platformPath).c_str()));
    UniqueHandle mapping(
        ::OpenFileMappingW(FILE_MAP_WRITE, FALSE, MakeObjectName(ObjectRole::kCallArea, platformPath).c_str()));
    if (!held || !callLock || !request || !response || !mapping ||
        (stage != L"written" && stage != L"signalled" && stage != L"answered"))
      return 2;
    UniqueMappedView view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, CALL_AREA_SIZE));
    if (!view) return 2;
    uint8_t* area = static_cast<uint8_t*>(view.get());
    ::WaitForSingleObject(callLock.get(), INFINITE);
    const int32_t command = 1;
    const int32_t inputs[] = {4321, 1234};
    const uint32_t size = sizeof inputs;
    std::memcpy(area + CALL_COMMAND_STATUS_OFFSET, &command, 4);
    std::memcpy(area + CALL_DATA_OFFSET, inputs, size);
    std::memcpy(area + CALL_DATA_SIZE_OFFSET, &size, 4);
    ::ResetEvent(response.get());
    if (stage == L"signalled") ::SetEvent(request.get());
    if (stage == L"answered" &&
        ::SignalObjectAndWait(request.get(), response.get(), 20000, FALSE) != WAIT_OBJECT_0)
      return 3;
    ::SetEvent(held.get());
    WaitToBeTerminated();
  }

  const bool initOnly = mode == L"init" && argc == 3;
  const bool onEvent = mode == L"call-on-event" && argc == 5;
  const int command = (mode == L"call" && argc == 4) || onEvent ? _wtoi(argv[3]) : 0;
  UniqueHandle go(onEvent ? ::OpenEventW(SYNCHRONIZE, FALSE, argv[4]) : nullptr);
  if ((!initOnly && command != 3 && command != 5 && command != 7) || (onEvent && !go)) {
    std::fprintf(stderr,
                 "usage: kiv_lock_holding_client lock FOLDER EVENT | exchange FOLDER written|signalled|answered EVENT | "
                 "init FOLDER | call FOLDER 3|5|7 | "
                 "call-on-event FOLDER 3|5|7 EVENT\n");
    return 2;
  }
  ClientLibrary library;
  std::string error;
  if (!LoadClientLibrary(folder + (onEvent ? L"kivclient_testhooks.dll" : L"kivclient.dll"), library, error)) {
    std::fprintf(stderr, "kiv_lock_holding_client: %s\n", error.c_str());
    return 2;
  }
  if (onEvent) {
    using SetTimingsFn = void(WINAPI*)(uint32_t readyWaitMs, uint32_t readyTries, uint32_t answerSliceMs);
    SetTimingsFn setTimings = nullptr;
    if (!ResolveExport(library.module.get(), "KivTestSetSessionTimings", setTimings, error)) {
      std::fprintf(stderr, "kiv_lock_holding_client: %s\n", error.c_str());
      return 2;
    }
    setTimings(60000, 3, 60000);
  }
  PrintResult("init_result", library.ClientInit());
  if (onEvent) ::WaitForSingleObject(go.get(), INFINITE);
  if (!initOnly) {
    PrintResult("result", command == 3   ? library.ClientCommand3()
                          : command == 5 ? library.ClientCommand5()
                                         : library.ClientCommand7());
  }
  WaitToBeTerminated();
}

}  // namespace
}  // namespace kiv::test

int wmain(int argc, wchar_t** argv) { return kiv::test::Run(argc, argv); }
