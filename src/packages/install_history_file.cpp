#include "packages/install_history_file.h"

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "base/ansi_text.h"
#include "base/canonical_path.h"
#include "base/file_reader.h"
#include "base/path_helpers.h"
#include "packages/install_history.h"

namespace kiv {
namespace {

template <typename Destination>
void DecodeFile(const std::wstring& path, Destination& destination, HistoryDecodeEnv& env) {
  if (!IsExistingFile(path)) return;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, DATA_FILE_READ_LIMIT)) return;
  env.toWide = [](const std::string& text) { return AnsiToWide(text); };
  DecodeInstallHistory(bytes.data(), static_cast<uint32_t>(bytes.size()), destination, env);
}

// What CanonicalFilePath gives an existing file, without looking: a full
// path without '~' holds no short name, so it is its own canonical form. One
// with a '~' is looked up now, since only the lookup tells its long form.
std::wstring CanonicalFormIfExisting(const std::wstring& recorded) {
  const std::wstring full = FullNormalPath(recorded);
  if (full.empty() || full.size() >= MAX_PATH) return std::wstring();
  if (full.find(L'~') != std::wstring::npos) return CanonicalFilePath(full);
  return full;
}

}  // namespace

void ReadKivInfoFile(KivInfoMap& kivMap, const std::wstring& path) {
  HistoryDecodeEnv env;
  env.canonicalFile = [](const std::wstring& recorded) { return CanonicalFilePath(recorded); };
  DecodeFile(path, kivMap, env);
}

std::vector<PendingKivInfo> ReadPendingKivInfo(const std::wstring& path, bool withSources) {
  std::vector<PendingKivInfo> records;
  HistoryDecodeEnv env;
  env.canonicalFile = CanonicalFormIfExisting;
  env.sourcesWanted = withSources;
  if (withSources) env.canonicalSource = CanonicalFilePath;
  const HistoryRecordSink store = [&records](std::wstring key, KivInfo&& info) {
    records.push_back({std::move(key), std::move(info)});
  };
  DecodeFile(path, store, env);
  return records;
}

}  // namespace kiv
