// KivPlatform.exe, the reference platform process: it serves the clients
// that share its executable path until none is left.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/module_path.h"
#include "base/path_form.h"
#include "platform/exit_code.h"
#include "platform/platform_options.h"
#include "platform/platform_server.h"
#include "platform/trace_format.h"

namespace {

std::vector<std::wstring> CommandLineArguments() {
  std::vector<std::wstring> args;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  ::LocalFree(argv);
  return args;
}

// Empty when the variable is not set.
std::wstring EnvironmentVariable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length = ::GetEnvironmentVariableW(name, &value[0], static_cast<DWORD>(value.size()));
    if (length == 0) return std::wstring();
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

void Complain(const std::wstring& message) {
  std::fprintf(stderr, "KivPlatform: %s\n", kiv::platform::ToUtf8(message).c_str());
}

}  // namespace

int main() {
  using namespace kiv::platform;
  StartedBy startedBy;
  std::wstring error;
  if (!ParsePlatformArguments(CommandLineArguments(), startedBy, error)) {
    Complain(error);
    return EXIT_CODE_BAD_ARGUMENTS;
  }
  std::wstring optionsText = EnvironmentVariable(L"KIV_PLATFORM_OPTIONS");
  PlatformOptions options;
  if (!ParsePlatformOptions(optionsText, options, error)) {
    Complain(L"KIV_PLATFORM_OPTIONS: " + error);
    return EXIT_CODE_BAD_OPTIONS;
  }
  // A client starts a platform whose path reaches MAX_PATH by its long-path
  // form, which the system may report back as the module path; the names
  // are formed from the path without it, as the client forms them.
  std::wstring exePath = kiv::StripLongPathPrefix(kiv::GetModulePath(nullptr));
  if (exePath.empty()) {
    Complain(L"cannot read the path of this executable");
    return EXIT_CODE_NO_OBJECTS;
  }
  return RunPlatform(exePath, startedBy, optionsText, options);
}
