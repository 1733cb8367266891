// The ten exported functions. Pointer checks come before anything else, so
// they behave the same with or without a session. The remote calls read the
// session pointer without the session guard: an application must not drop
// its last reference while another of its threads is inside a call.
//
// Allocation can fail inside every call, and a C++ exception that unwinds
// into the application ends it: each export runs its body through
// ReturnOnException, which turns any exception into the function's
// documented failure code.

#include <windows.h>

#include "format/call_arg_list.h"
#include "kivclient.h"
#include "session/client_session.h"

namespace {

using kiv::ARG_INT32;
using kiv::CallArgList;
using kiv::ClientSession;

template <typename Body>
KIVRESULT ReturnOnException(KIVRESULT failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// Commands 2 to 7 send the calling process's id and receive the result.
bool CallWithProcessId(ClientSession& session, int32_t command, int32_t& result) {
  int32_t processId = static_cast<int32_t>(::GetCurrentProcessId());
  CallArgList inputs;
  inputs.Add(ARG_INT32, &processId);
  CallArgList outputs;
  outputs.Add(ARG_INT32, &result);
  return session.Call(command, inputs, outputs);
}

KIVRESULT SimpleCommand(int32_t command) {
  return ReturnOnException(CLIENT_E_CALL_FAILED, [command] {
    ClientSession* session = kiv::CurrentSession();
    if (session == nullptr) return CLIENT_E_CALL_FAILED;
    int32_t result = 0;
    if (!CallWithProcessId(*session, command, result)) return CLIENT_E_CALL_FAILED;
    return result;
  });
}

// The session value handed back is the one the platform gave at the last
// connect; it is stored whenever the exchange succeeded, whatever the result.
KIVRESULT SessionValueCommand(int32_t command, int32_t* valueOut) {
  if (valueOut == nullptr) return CLIENT_E_INVALIDARG;
  return ReturnOnException(CLIENT_E_CALL_FAILED, [command, valueOut] {
    ClientSession* session = kiv::CurrentSession();
    if (session == nullptr) return CLIENT_E_CALL_FAILED;
    int32_t result = 0;
    if (!CallWithProcessId(*session, command, result)) return CLIENT_E_CALL_FAILED;
    *valueOut = session->GetSessionValue();
    return result;
  });
}

}  // namespace

extern "C" {

KIVRESULT WINAPI ClientInit(void) {
  ClientSession* session = nullptr;
  try {
    session = kiv::AcquireSession();
  } catch (...) {
    // The reference was taken: the session stays unbuilt until the count
    // returns to 0, as after any failed build.
    return CLIENT_E_NOT_INITIALIZED;
  }
  if (session == nullptr) return CLIENT_E_NOT_INITIALIZED;
  return ReturnOnException(CLIENT_E_CALL_FAILED, [session] { return static_cast<KIVRESULT>(session->Connect()); });
}

KIVRESULT WINAPI ClientUninit(void) {
  return ReturnOnException(CLIENT_S_OK, [] {
    kiv::ReleaseSession();
    return CLIENT_S_OK;
  });
}

KIVRESULT WINAPI ClientIsPlatformAlive(int32_t* alive) {
  if (alive == nullptr) return CLIENT_E_INVALIDARG;
  *alive = 0;
  return ReturnOnException(CLIENT_E_CALL_FAILED, [alive] {
    ClientSession* session = kiv::CurrentSession();
    if (session != nullptr && session->IsPlatformAlive()) *alive = 1;
    return CLIENT_S_OK;
  });
}

KIVRESULT WINAPI ClientCommand1(int32_t value1, int32_t value2, int32_t* out1, int32_t* out2) {
  if (out1 == nullptr || out2 == nullptr) return CLIENT_E_INVALIDARG;
  return ReturnOnException(CLIENT_E_CALL_FAILED, [&] {
    ClientSession* session = kiv::CurrentSession();
    if (session == nullptr) return CLIENT_E_CALL_FAILED;
    int32_t result = 0;
    CallArgList inputs;
    inputs.Add(ARG_INT32, &value1);
    inputs.Add(ARG_INT32, &value2);
    CallArgList outputs;
    outputs.Add(ARG_INT32, &result);
    outputs.Add(ARG_INT32, out1);
    outputs.Add(ARG_INT32, out2);
    if (!session->Call(1, inputs, outputs)) return CLIENT_E_CALL_FAILED;
    return result;
  });
}

KIVRESULT WINAPI ClientCommand2(int32_t* valueOut) { return SessionValueCommand(2, valueOut); }
KIVRESULT WINAPI ClientCommand3(void) { return SimpleCommand(3); }
KIVRESULT WINAPI ClientCommand4(int32_t* valueOut) { return SessionValueCommand(4, valueOut); }
KIVRESULT WINAPI ClientCommand5(void) { return SimpleCommand(5); }
KIVRESULT WINAPI ClientCommand6(int32_t* valueOut) { return SessionValueCommand(6, valueOut); }
KIVRESULT WINAPI ClientCommand7(void) { return SimpleCommand(7); }

}  // extern "C"
