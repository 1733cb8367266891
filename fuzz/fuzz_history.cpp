// Decodes bytes as an install history file on a machine whose file system
// answers from history_fuzz_env.h, and checks the map it gives: keys and
// sources normalised, fully qualified and existing, each key the form of its
// record's destination, an entry the file cannot name kept, the trace
// consistent with the map, and re-encoding the map decoding to the same map.

#include <cstdint>
#include <string>
#include <vector>

#include "base/normalize_path.h"
#include "base/path_form.h"
#include "format/data_file.h"
#include "fuzz_check.h"
#include "history_fuzz_env.h"
#include "packages/install_history.h"
#include "packages/kiv_info.h"

namespace kiv {
namespace fuzz {
namespace {

// Upper-case letters never survive normalisation, so no record can replace
// this entry.
const std::wstring kForeignKey = L"C:\\Earlier\\KivPlatform.exe";

KivInfo ForeignRecord() {
  KivInfo info;
  info.desVersion = L"0.0.1";
  info.ownedModuleFlag = 0xF;
  info.srcPaths.insert(L"Not\\Normalised");
  info.spareText = L"spare";
  info.spareFlag = true;
  return info;
}

bool SameRecord(const KivInfo& a, const KivInfo& b) {
  return a.dstPath == b.dstPath && a.srcPaths == b.srcPaths && a.desVersion == b.desVersion && a.ownedModuleFlag == b.ownedModuleFlag &&
         a.spareText == b.spareText && a.spareFlag == b.spareFlag;
}

bool SameMap(const KivInfoMap& a, const KivInfoMap& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
    if (ia->first != ib->first || !SameRecord(ia->second, ib->second)) return false;
  return true;
}

struct TraceSummary {
  std::vector<std::wstring> stored;
  int stops = 0;
};

HistoryDecodeEnv FuzzEnv(TraceSummary* summary) {
  HistoryDecodeEnv env;
  env.canonicalFile = FuzzCanonicalFile;
  env.toWide = WidenBytes;
  if (summary != nullptr) {
    env.trace = [summary](const HistoryTraceEvent& event) {
      if (event.kind == HistoryTraceEvent::Kind::kRecordStored) summary->stored.push_back(event.path);
      if (event.kind == HistoryTraceEvent::Kind::kStopped) ++summary->stops;
    };
  }
  return env;
}

std::string Narrowed(const std::wstring& wide) {
  std::string text;
  KIV_FUZZ_CHECK(NarrowUnits(wide, text), "texts widened byte by byte narrow back");
  return text;
}

// The decoded records in the writer's form.
std::vector<HistoryRecord> AsRecords(const KivInfoMap& kivMap) {
  std::vector<HistoryRecord> records;
  for (const auto& entry : kivMap) {
    HistoryRecord record;
    record.dstPath = Narrowed(entry.second.dstPath);
    record.version = Narrowed(entry.second.desVersion);
    record.ownedModuleFlag = entry.second.ownedModuleFlag;
    for (const std::wstring& source : entry.second.srcPaths) record.srcPaths.push_back(Narrowed(source));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace
}  // namespace fuzz
}  // namespace kiv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv;
  using namespace kiv::fuzz;
  // Sizes beyond 32 bits cannot reach the decoder; libFuzzer's are far below.
  const uint32_t count = static_cast<uint32_t>(size);

  TraceSummary summary;
  KivInfoMap kivMap;
  kivMap[kForeignKey] = ForeignRecord();
  const DataFileResult result = DecodeInstallHistory(data, count, kivMap, FuzzEnv(&summary));

  auto foreign = kivMap.find(kForeignKey);
  KIV_FUZZ_CHECK(foreign != kivMap.end() && SameRecord(foreign->second, ForeignRecord()),
                 "an entry the file does not name stays as it was");
  KivInfoMap decoded = kivMap;
  decoded.erase(kForeignKey);

  KIV_FUZZ_CHECK(summary.stops == (result == DataFileResult::kTruncated ? 1 : 0), "a stop is traced once, when the data ended");
  if (result == DataFileResult::kNotDataFile) {
    KIV_FUZZ_CHECK(decoded.empty() && summary.stored.empty(), "a file that is no data file adds nothing");
    return 0;
  }
  for (const std::wstring& path : summary.stored)
    KIV_FUZZ_CHECK(decoded.count(path) == 1, "every stored record is in the map");
  KIV_FUZZ_CHECK(decoded.size() <= summary.stored.size(), "every key comes from a stored record");

  for (const auto& entry : decoded) {
    KIV_FUZZ_CHECK(NormalizePath(entry.second.dstPath) == entry.first, "a key is its destination normalised");
    KIV_FUZZ_CHECK(IsFullyQualifiedFilePath(entry.second.dstPath), "destinations are fully qualified file paths");
    KIV_FUZZ_CHECK(FuzzFileExists(entry.second.dstPath), "destinations name existing files");
    KIV_FUZZ_CHECK(entry.second.spareText.empty() && !entry.second.spareFlag, "the spare fields stay empty");
    for (const std::wstring& source : entry.second.srcPaths) {
      KIV_FUZZ_CHECK(NormalizePath(source) == source, "sources are normalised");
      KIV_FUZZ_CHECK(IsFullyQualifiedFilePath(source), "sources are fully qualified file paths");
      KIV_FUZZ_CHECK(FuzzFileExists(source), "sources name existing files");
    }
  }

  // The map is at most as large as the records it came from, so its own
  // encoding fits the read limit; decoding it must give the map back.
  const std::vector<uint8_t> again = EncodeInstallHistory(AsRecords(decoded));
  KivInfoMap redecoded;
  const DataFileResult againResult =
      DecodeInstallHistory(again.data(), static_cast<uint32_t>(again.size()), redecoded, FuzzEnv(nullptr));
  KIV_FUZZ_CHECK(againResult == DataFileResult::kComplete, "a re-encoded map decodes completely");
  KIV_FUZZ_CHECK(SameMap(redecoded, decoded), "a re-encoded map decodes to itself");
  return 0;
}
