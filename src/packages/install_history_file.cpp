#include "packages/install_history_file.h"

#include <cstdint>
#include <vector>

#include "base/ansi_text.h"
#include "base/canonical_path.h"
#include "base/file_reader.h"
#include "base/path_helpers.h"
#include "packages/install_history.h"

namespace kiv {

void ReadKivInfoFile(KivInfoMap& kivMap, const std::wstring& path) {
  if (!IsExistingFile(path)) return;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, DATA_FILE_READ_LIMIT)) return;

  HistoryDecodeEnv env;
  env.canonicalFile = [](const std::wstring& recorded) { return CanonicalFilePath(recorded); };
  env.toWide = [](const std::string& text) { return AnsiToWide(text); };
  DecodeInstallHistory(bytes.data(), static_cast<uint32_t>(bytes.size()), kivMap, env);
}

}  // namespace kiv
