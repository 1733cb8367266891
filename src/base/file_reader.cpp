#include "base/file_reader.h"

#include <algorithm>

#include "base/unique_handle.h"

namespace kiv {
namespace {

constexpr DWORD kReadChunk = 64 * 1024;

}  // namespace

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes, size_t maxBytes, DWORD* readError) {
  bytes.clear();
  if (readError != nullptr) *readError = ERROR_SUCCESS;
  // The system would read the path only up to an embedded NUL and open
  // another file.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  size_t total = 0;
  while (total < maxBytes) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(kReadChunk, maxBytes - total));
    bytes.resize(total + want);
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.data() + total, want, &got, nullptr)) {
      if (readError != nullptr) *readError = ::GetLastError();
      break;
    }
    total += got;
    if (got == 0) break;
  }
  bytes.resize(total);
  return true;
}

}  // namespace kiv
