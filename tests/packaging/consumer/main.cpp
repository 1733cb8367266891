// Calls the library through its import library, without a session: the
// liveness query needs no platform.

#include <cstdio>

#include "kivclient.h"

int main() {
  int32_t alive = 7;
  const KIVRESULT result = ClientIsPlatformAlive(&alive);
  if (result != CLIENT_S_OK || alive != 0) {
    std::printf("ClientIsPlatformAlive gave 0x%08X with alive %d; expected 0 with alive 0\n",
                static_cast<unsigned>(result), static_cast<int>(alive));
    return 1;
  }
  const KIVRESULT nullResult = ClientIsPlatformAlive(nullptr);
  if (nullResult != CLIENT_E_INVALIDARG) {
    std::printf("ClientIsPlatformAlive(nullptr) gave 0x%08X; expected CLIENT_E_INVALIDARG\n",
                static_cast<unsigned>(nullResult));
    return 1;
  }
  std::printf("consumer: ClientIsPlatformAlive answered through the import library\n");
  return 0;
}
