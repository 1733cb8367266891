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
void DecodeFile(const std::wstring& path, Destination& destination, HistoryDecodeEnv& env,
                FileReadOutcome* outcome = nullptr) {
  if (!IsExistingFile(path)) {
    if (outcome != nullptr) outcome->state = FileReadState::kMissing;
    return;
  }
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, DATA_FILE_READ_LIMIT)) {
    if (outcome != nullptr) *outcome = ReadFailureOutcome(::GetLastError());
    return;
  }
  env.toWide = [](const std::string& text) { return AnsiToWide(text); };
  DecodeInstallHistory(bytes.data(), static_cast<uint32_t>(bytes.size()), destination, env);
}

// What CanonicalFilePath gives an existing file, without looking: a full
// path without '~' holds no short name, so it is its own canonical form. One
// with a '~' is looked up now, since only the lookup tells its long form.
std::wstring CanonicalFormIfExisting(const std::wstring& recorded) {
  std::wstring full = FullNormalPath(recorded);
  if (full.empty()) return std::wstring();
  if (full.find(L'~') != std::wstring::npos) return CanonicalFilePath(full);
  return full;
}

// CanonicalFilePath as a plain function of the path, the type the reader's
// other lookup has too.
std::wstring CanonicalIfExisting(const std::wstring& recorded) { return CanonicalFilePath(recorded); }

}  // namespace

void ReadKivInfoFile(KivInfoMap& kivMap, const std::wstring& path, FileReadOutcome* outcome) {
  if (outcome != nullptr) *outcome = FileReadOutcome();
  HistoryDecodeEnv env;
  env.canonicalFile = CanonicalIfExisting;
  DecodeFile(path, kivMap, env, outcome);
}

std::vector<PendingKivInfo> ReadPendingKivInfo(const std::wstring& path, bool withSources, FileReadOutcome* outcome) {
  if (outcome != nullptr) *outcome = FileReadOutcome();
  std::vector<PendingKivInfo> records;
  HistoryDecodeEnv env;
  env.canonicalFile = CanonicalFormIfExisting;
  env.sourcesWanted = withSources;
  if (withSources) env.canonicalSource = CanonicalIfExisting;
  const HistoryRecordSink store = [&records](std::wstring key, KivInfo&& info) {
    records.push_back({std::move(key), std::move(info)});
  };
  DecodeFile(path, store, env, outcome);
  return records;
}

}  // namespace kiv
