#include "session/platform_process.h"

#include <windows.h>

#include "base/unique_handle.h"
#include "base/path_form.h"
#include "base/path_helpers.h"

namespace kiv {

std::wstring PlatformCommandLine(const std::wstring& platformPath, const wchar_t* parameter) {
  std::wstring commandLine = L"\"" + platformPath + L"\"";
  if (parameter != nullptr && parameter[0] != L'\0') {
    commandLine += L' ';
    commandLine += parameter;
  }
  return commandLine;
}

UniqueHandle StartPlatformProcess(const std::wstring& platformPath, const wchar_t* parameter, uint32_t reserved) {
  (void)reserved;
  // CreateProcessW would search the current directory for a relative path.
  if (!IsFullyQualifiedPath(platformPath)) {
    ::SetLastError(ERROR_BAD_PATHNAME);
    return UniqueHandle();
  }

  // CreateProcessW may write into the command line, so it gets its own copy.
  std::wstring commandLine = PlatformCommandLine(platformPath, parameter);
  // A path of MAX_PATH or more characters starts only in its long-path form.
  const std::wstring application = LongPathForm(platformPath);
  const std::wstring folder = WorkingFolderForProgram(platformPath);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &started))
    return UniqueHandle();
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  return process;
}

}  // namespace kiv
