#include "packages/file_version.h"

#include <windows.h>

#include "base/decimal_text.h"
#include "base/unique_handle.h"
#include "packages/version_resource.h"

namespace kiv {
namespace {

// The languages a neutral resource request looks for first, in the order
// the system's search tries them.
struct PreferredLanguages {
  PreferredLanguages() {
    const LANGID user = ::GetUserDefaultUILanguage();
    const LANGID system = ::GetSystemDefaultUILanguage();
    const LANGID order[] = {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), user,
                            static_cast<LANGID>(MAKELANGID(PRIMARYLANGID(user), SUBLANG_NEUTRAL)), system,
                            static_cast<LANGID>(MAKELANGID(PRIMARYLANGID(system), SUBLANG_NEUTRAL)),
                            MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL)};
    for (size_t i = 0; i < kCount; ++i) ids[i] = order[i];
  }
  static constexpr size_t kCount = 7;
  uint16_t ids[kCount];
};

}  // namespace

std::wstring GetFileVersionString(const std::wstring& path, wchar_t separator) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::wstring();
  UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::wstring();
  // A read at an offset given in an OVERLAPPED costs a kernel request under
  // Wine (it posts a completion); moving the file pointer and reading do not.
  const FileBytesAt readAt = [&file](uint32_t offset, uint32_t size, uint8_t* out) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    DWORD done = 0;
    return ::SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN) &&
           ::ReadFile(file.get(), out, size, &done, nullptr) && done == size;
  };
  const PreferredLanguages languages;
  FixedFileVersion version;
  if (!FindFixedFileVersion(readAt, languages.ids, PreferredLanguages::kCount, version)) return std::wstring();

  std::wstring text;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) text += separator;
    text += DecimalText(version.parts[i]);
  }
  return text;
}

}  // namespace kiv
