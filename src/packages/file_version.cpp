#include "packages/file_version.h"

#include <windows.h>

#include <vector>

namespace kiv {

std::wstring GetFileVersionString(const std::wstring& path, wchar_t separator) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::wstring();
  std::vector<unsigned char> block(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::wstring();

  void* value = nullptr;
  UINT valueSize = 0;
  if (!::VerQueryValueW(block.data(), L"\\", &value, &valueSize) || value == nullptr ||
      valueSize < sizeof(VS_FIXEDFILEINFO)) {
    return std::wstring();
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  if (info->dwSignature != VS_FFI_SIGNATURE) return std::wstring();

  const DWORD parts[4] = {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                          HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
  std::wstring text;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) text += separator;
    text += std::to_wstring(parts[i]);
  }
  return text;
}

}  // namespace kiv
