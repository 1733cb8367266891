/*
 * kivclient.h - the client library's public interface.
 *
 * An application loads kivclient.dll (or links its import library) to use the
 * platform process on the same machine. The library finds the platform
 * executable, starts it when it is not running, and forwards each command
 * to it; the platform's result codes come back unchanged.
 *
 * Call sequence: ClientInit once (or more) per process, then any of the
 * commands from any thread, then one ClientUninit for every ClientInit,
 * whatever ClientInit returned.
 *
 * Threads: every function may be called from any thread. The commands wait
 * for one another (and for other processes using the same platform), so a
 * command may wait while another caller is inside ClientInit, which can take
 * up to about three minutes when a platform runs but does not become ready
 * (one that cannot be started or ends before it is ready costs seconds). Do
 * not let the last ClientUninit run while another thread of the process is
 * still inside a library call.
 *
 * Results are 32-bit HRESULT-style codes: 0 is success, a value with the top
 * bit set is a failure. Besides the codes below, a command returns whatever
 * result the platform gave for it.
 *
 * No C++ exception leaves a function. When memory runs out inside one, it
 * returns its failure code: ClientInit CLIENT_E_NOT_INITIALIZED or
 * CLIENT_E_CALL_FAILED (below), ClientUninit 0, the others
 * CLIENT_E_CALL_FAILED, before anything was sent to the platform.
 */
#ifndef KIVCLIENT_H_
#define KIVCLIENT_H_

#include <stdint.h>

/* The version of the library this header belongs to, as the version
   resource of kivclient.dll gives it (FILEVERSION major, minor, patch, 0).
   A later minor or patch version keeps every declaration below. */
#define KIVCLIENT_VERSION_MAJOR 1
#define KIVCLIENT_VERSION_MINOR 0
#define KIVCLIENT_VERSION_PATCH 0

#ifdef _WIN32
/* x86-64 has one calling convention, so __stdcall has no effect there. */
#define KIVCLIENT_API __stdcall
#else
#define KIVCLIENT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t KIVRESULT;

/* Success. */
#define CLIENT_S_OK ((KIVRESULT)0x00000000)
/* A result pointer that the function writes through is null; nothing else
   was done. */
#define CLIENT_E_INVALIDARG ((KIVRESULT)0x80070057)
/* The library could not create its channel to the platform, or memory ran
   out while it built its connection; every later ClientInit fails the same
   way until the process has balanced every ClientInit with ClientUninit. */
#define CLIENT_E_NOT_INITIALIZED ((KIVRESULT)0xB47C7CA9)
/* The platform's ready event could not be created or opened. */
#define CLIENT_E_READY_EVENT ((KIVRESULT)0xB47C3502)
/* No platform was found (returned at once, and nothing is started), or the
   platform did not report ready within three tries of up to 60 seconds,
   started by the library where it was not running. A try ends early when
   the platform cannot be started, or ends (or, not started by this call,
   leaves) before it is ready, unless another instance holds its place. */
#define CLIENT_E_PLATFORM_NOT_READY ((KIVRESULT)0xB47C3501)
/* The exchange with the platform failed: no working session, the platform
   has gone, it refused the command, or its answer could not be read. */
#define CLIENT_E_CALL_FAILED ((KIVRESULT)0xB47C700A)

/* Takes a reference to the process's connection (creating it on the first
   call), makes sure that the platform runs, and registers the calling
   process and thread with it. Returns 0 or the platform's result for the
   registration, or CLIENT_E_NOT_INITIALIZED, CLIENT_E_READY_EVENT,
   CLIENT_E_PLATFORM_NOT_READY, CLIENT_E_CALL_FAILED (also when memory ran
   out after the connection was built). The reference is taken whatever the
   result. */
KIVRESULT KIVCLIENT_API ClientInit(void);

/* Drops one reference; the last one closes the connection. Always 0. */
KIVRESULT KIVCLIENT_API ClientUninit(void);

/* Sets *alive to 1 when the platform process is running, else 0. Returns 0,
   CLIENT_E_INVALIDARG when alive is null, or CLIENT_E_CALL_FAILED with
   *alive 0 when the check could not be made. */
KIVRESULT KIVCLIENT_API ClientIsPlatformAlive(int32_t* alive);

/* Command 1: sends value1 and value2; on success stores the platform's two
   answers in *out1 and *out2 and returns its result. CLIENT_E_INVALIDARG
   when out1 or out2 is null. */
KIVRESULT KIVCLIENT_API ClientCommand1(int32_t value1, int32_t value2, int32_t* out1, int32_t* out2);

/* Commands 2, 4 and 6: send the calling process's id; on a completed
   exchange store the session value that the platform gave at the last
   ClientInit in *valueOut and return the platform's result. On
   CLIENT_E_CALL_FAILED *valueOut is not touched. CLIENT_E_INVALIDARG when
   valueOut is null. */
KIVRESULT KIVCLIENT_API ClientCommand2(int32_t* valueOut);
KIVRESULT KIVCLIENT_API ClientCommand4(int32_t* valueOut);
KIVRESULT KIVCLIENT_API ClientCommand6(int32_t* valueOut);

/* Commands 3, 5 and 7: send the calling process's id and return the
   platform's result. */
KIVRESULT KIVCLIENT_API ClientCommand3(void);
KIVRESULT KIVCLIENT_API ClientCommand5(void);
KIVRESULT KIVCLIENT_API ClientCommand7(void);

/* Pointer types of the ten functions, for an application that loads the
   DLL at run time: GetProcAddress(module, "ClientInit") cast to
   KivClientInitFn, and so on. The exports have these plain names in both
   bitnesses. */
typedef KIVRESULT (KIVCLIENT_API *KivClientInitFn)(void);
typedef KIVRESULT (KIVCLIENT_API *KivClientUninitFn)(void);
typedef KIVRESULT (KIVCLIENT_API *KivClientIsPlatformAliveFn)(int32_t* alive);
typedef KIVRESULT (KIVCLIENT_API *KivClientCommand1Fn)(int32_t value1, int32_t value2, int32_t* out1, int32_t* out2);
typedef KIVRESULT (KIVCLIENT_API *KivClientCommand2Fn)(int32_t* valueOut);
typedef KIVRESULT (KIVCLIENT_API *KivClientCommand3Fn)(void);
typedef KIVRESULT (KIVCLIENT_API *KivClientCommand4Fn)(int32_t* valueOut);
typedef KIVRESULT (KIVCLIENT_API *KivClientCommand5Fn)(void);
typedef KIVRESULT (KIVCLIENT_API *KivClientCommand6Fn)(int32_t* valueOut);
typedef KIVRESULT (KIVCLIENT_API *KivClientCommand7Fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* KIVCLIENT_H_ */
