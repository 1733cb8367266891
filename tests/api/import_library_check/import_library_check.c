/* kiv_import_library_check: a C program built against kivclient.h and
 * linked with the import library, as an application links it. Linking it
 * proves that all ten functions resolve; running it calls the DLL without a
 * session, so no platform is started.
 *
 * Exit code: 0 when every call gave the expected result, else the number of
 * the first check that failed. */
#include <stdio.h>

#include "kivclient.h"

static int Check(int number, int ok, const char* what) {
  if (!ok) printf("check %d failed: %s\n", number, what);
  return ok ? 0 : number;
}

int main(void) {
  /* Taking their addresses makes the linker resolve the functions that are
     not called. */
  const void* unused[] = {(const void*)&ClientInit, (const void*)&ClientCommand2, (const void*)&ClientCommand4,
                          (const void*)&ClientCommand5, (const void*)&ClientCommand6, (const void*)&ClientCommand7};
  int32_t alive = 7;
  int32_t out = 5;
  int failed = 0;
  size_t i;
  for (i = 0; i < sizeof unused / sizeof unused[0]; ++i) {
    if (!failed) failed = Check(1, unused[i] != NULL, "function address");
  }
  if (!failed) failed = Check(2, ClientIsPlatformAlive(&alive) == CLIENT_S_OK && alive == 0, "ClientIsPlatformAlive");
  if (!failed) failed = Check(3, ClientCommand1(1, 2, &out, NULL) == CLIENT_E_INVALIDARG && out == 5, "ClientCommand1");
  if (!failed) failed = Check(4, ClientCommand3() == CLIENT_E_CALL_FAILED, "ClientCommand3 without a session");
  if (!failed) failed = Check(5, ClientUninit() == CLIENT_S_OK, "ClientUninit");
  return failed;
}
