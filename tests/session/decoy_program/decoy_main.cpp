// kiv_decoy_program: stands where Windows would look first for a program
// named by an unquoted path with spaces. It must never run; when it does, it
// leaves "<its own path>.ran" beside itself.

#include <windows.h>

#include <string>

#include "base/module_path.h"
#include "base/unique_handle.h"

int main() {
  std::wstring path = kiv::GetModulePath(nullptr);
  if (path.empty()) return 2;
  path += L".ran";
  kiv::UniqueFileHandle marker(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return marker ? 0 : 3;
}
