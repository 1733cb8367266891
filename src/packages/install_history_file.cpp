#include "packages/install_history_file.h"

#include <cstdint>
#include <vector>

#include "base/ansi_text.h"
#include "base/file_reader.h"
#include "base/path_helpers.h"
#include "packages/install_history.h"

namespace kiv {

void ReadKivInfoFile(KivInfoMap& kivMap, const std::wstring& path) {
  if (!IsExistingFile(path)) return;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, DATA_FILE_READ_LIMIT)) return;

  HistoryDecodeEnv env;
  // A decoded path with an embedded NUL would be tested only up to the NUL
  // but stored whole; it names no file.
  env.fileExists = [](const std::wstring& candidate) {
    return candidate.find(L'\0') == std::wstring::npos && IsExistingFile(candidate);
  };
  env.toWide = [](const std::string& text) { return AnsiToWide(text); };
  DecodeInstallHistory(bytes.data(), static_cast<uint32_t>(bytes.size()), kivMap, env);
}

}  // namespace kiv
