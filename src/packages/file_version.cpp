#include "packages/file_version.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "base/decimal_text.h"
#include "base/unique_handle.h"

namespace kiv {
namespace {

// The raw version resource of the file, or empty. One image mapping serves
// the whole read: GetFileVersionInfoSizeW and GetFileVersionInfoW would each
// open and map the file again (about 19 kernel requests each under Wine).
std::vector<unsigned char> ReadVersionResource(const std::wstring& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return {};
  UniqueModule image(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!image) return {};
  const HRSRC found = ::FindResourceW(image.get(), MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  if (found == nullptr) return {};
  const DWORD size = ::SizeofResource(image.get(), found);
  const HGLOBAL loaded = ::LoadResource(image.get(), found);
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (data == nullptr || size == 0) return {};
  // VerQueryValueW may convert texts in the room after the block, which
  // GetFileVersionInfoW would have provided, and must not write to the
  // mapped image; the copy carries that room.
  std::vector<unsigned char> block(static_cast<size_t>(size) * 2);
  std::memcpy(block.data(), data, size);
  return block;
}

}  // namespace

std::wstring GetFileVersionString(const std::wstring& path, wchar_t separator) {
  std::vector<unsigned char> block = ReadVersionResource(path);
  if (block.empty()) return std::wstring();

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
    text += DecimalText(parts[i]);
  }
  return text;
}

}  // namespace kiv
