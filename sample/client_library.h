#pragma once
// kivclient.dll loaded at run time, as an application that does not link the
// import library uses it: the module and its ten exported functions.

#include <windows.h>

#include <string>

#include "base/unique_handle.h"
#include "kivclient.h"

namespace kiv {

struct ClientLibrary {
  // The types that several of the functions share.
  using NoArgFn = KivClientInitFn;
  using ValueOutFn = KivClientCommand2Fn;

  UniqueModule module;
  KivClientInitFn ClientInit = nullptr;
  KivClientUninitFn ClientUninit = nullptr;
  KivClientIsPlatformAliveFn ClientIsPlatformAlive = nullptr;
  KivClientCommand1Fn ClientCommand1 = nullptr;
  KivClientCommand2Fn ClientCommand2 = nullptr;
  KivClientCommand3Fn ClientCommand3 = nullptr;
  KivClientCommand4Fn ClientCommand4 = nullptr;
  KivClientCommand5Fn ClientCommand5 = nullptr;
  KivClientCommand6Fn ClientCommand6 = nullptr;
  KivClientCommand7Fn ClientCommand7 = nullptr;
};

// Points target at the function that module exports as name; on false,
// error says "does not export NAME". GetProcAddress hands back a generic pointer; the detour through
// void(*)() is the conversion that compilers accept between unrelated
// function types.
template <typename Fn>
bool ResolveExport(HMODULE module, const char* name, Fn& target, std::string& error) {
  FARPROC proc = ::GetProcAddress(module, name);
  if (proc == nullptr) {
    error = std::string("does not export ") + name;
    return false;
  }
  target = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
  return true;
}

// Loads the library at dllPath and resolves all ten functions. On false,
// error says what went wrong ("cannot load it (error N)" or "does not export
// NAME"), without the path.
inline bool LoadClientLibrary(const std::wstring& dllPath, ClientLibrary& library, std::string& error) {
  library.module = UniqueModule(::LoadLibraryW(dllPath.c_str()));
  if (!library.module) {
    error = "cannot load it (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  HMODULE m = library.module.get();
  return ResolveExport(m, "ClientInit", library.ClientInit, error) &&
         ResolveExport(m, "ClientUninit", library.ClientUninit, error) &&
         ResolveExport(m, "ClientIsPlatformAlive", library.ClientIsPlatformAlive, error) &&
         ResolveExport(m, "ClientCommand1", library.ClientCommand1, error) &&
         ResolveExport(m, "ClientCommand2", library.ClientCommand2, error) &&
         ResolveExport(m, "ClientCommand3", library.ClientCommand3, error) &&
         ResolveExport(m, "ClientCommand4", library.ClientCommand4, error) &&
         ResolveExport(m, "ClientCommand5", library.ClientCommand5, error) &&
         ResolveExport(m, "ClientCommand6", library.ClientCommand6, error) &&
         ResolveExport(m, "ClientCommand7", library.ClientCommand7, error);
}

}  // namespace kiv
