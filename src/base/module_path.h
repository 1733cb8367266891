#pragma once
// The file a loaded module was loaded from.

#include <windows.h>

#include <string>

namespace kiv {

// The full path of module (null: the process's executable), read into a
// buffer that grows until the whole name fits; empty when the system gives
// no name. The thread's last-error code is that of the failing call.
std::wstring GetModulePath(HMODULE module);

// The module whose image holds address, or null when address lies in no
// loaded image. A function of a DLL gives that DLL, never the host program.
HMODULE GetModuleContaining(const void* address);

}  // namespace kiv
