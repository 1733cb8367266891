// The library's entry point does nothing: the session guard and the settings
// are made on first use and destroyed with the library's other statics.

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
