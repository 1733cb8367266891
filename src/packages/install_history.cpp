#include "packages/install_history.h"

#include <utility>

#include "base/normalize_path.h"
#include "base/path_form.h"

namespace kiv {
namespace {

using Kind = HistoryTraceEvent::Kind;

// The canonical form of a recorded path, or empty when it counts as missing.
// A path that is not fully qualified is not even handed to the environment.
std::wstring CanonicalOf(const std::function<std::wstring(const std::wstring&)>& canonicalFile,
                         const std::wstring& recorded) {
  if (!IsFullyQualifiedFilePath(recorded)) return std::wstring();
  return canonicalFile(recorded);
}

}  // namespace

DataFileResult DecodeInstallHistory(const uint8_t* bytes, uint32_t count, KivInfoMap& kivMap,
                                    const HistoryDecodeEnv& env) {
  return DecodeInstallHistory(
      bytes, count, [&kivMap](std::wstring key, KivInfo&& info) { kivMap[std::move(key)] = std::move(info); }, env);
}

DataFileResult DecodeInstallHistory(const uint8_t* bytes, uint32_t count, const HistoryRecordSink& store,
                                    const HistoryDecodeEnv& env) {
  // Where the decoder is, so that a stop can be traced after DecodeDataFile
  // has caught the stream's error.
  const char* field = "count";
  uint32_t fieldOffset = 0;
  uint32_t recordIndex = 0;
  auto trace = [&env](Kind kind, uint32_t index, uint32_t offset, const char* name, const std::wstring& path) {
    if (!env.trace) return;
    HistoryTraceEvent event;
    event.kind = kind;
    event.recordIndex = index;
    event.offset = offset;
    event.field = name;
    event.path = path;
    env.trace(event);
  };

  const DataFileResult result = DecodeDataFile(bytes, count, [&](ValueStream& reader) {
    auto at = [&](const char* name) {
      field = name;
      fieldOffset = reader.BytesUsed();
    };
    uint32_t recordCount = 0;
    at("count");
    reader.ReadUInt32(recordCount);

    // Reused from record to record: a history is read on every decision, and
    // each allocation is a heap call.
    std::string dstPath;
    std::string desVersion;
    std::string srcPath;
    for (recordIndex = 0; recordIndex < recordCount; ++recordIndex) {
      const uint32_t recordOffset = reader.BytesUsed();
      at("dstPath");
      reader.ReadString(dstPath);
      const std::wstring recordedDestination = env.toWide(dstPath);
      std::wstring destination = CanonicalOf(env.canonicalFile, recordedDestination);

      uint32_t ownedModuleFlag = 0;
      uint32_t srcCount = 0;
      at("version");
      reader.ReadString(desVersion);
      at("ownedModuleFlag");
      reader.ReadUInt32(ownedModuleFlag);
      at("srcCount");
      reader.ReadUInt32(srcCount);

      KivInfo info;
      info.desVersion = env.toWide(desVersion);
      info.ownedModuleFlag = ownedModuleFlag;
      for (uint32_t i = 0; i < srcCount; ++i) {
        at("srcPath");
        reader.ReadString(srcPath);
        if (!env.sourcesWanted) continue;
        const std::wstring recordedSource = env.toWide(srcPath);
        const std::wstring source =
            CanonicalOf(env.canonicalSource ? env.canonicalSource : env.canonicalFile, recordedSource);
        if (!source.empty()) {
          info.srcPaths.insert(NormalizePath(source));
        } else {
          trace(Kind::kSourceLeftOut, recordIndex, recordOffset, "", recordedSource);
        }
      }

      if (!destination.empty()) {
        std::wstring key = NormalizePath(destination);
        info.dstPath = std::move(destination);
        // The key is handed over, not copied, unless the trace still needs it.
        if (env.trace) {
          store(key, std::move(info));
          trace(Kind::kRecordStored, recordIndex, recordOffset, "", key);
        } else {
          store(std::move(key), std::move(info));
        }
      } else {
        trace(Kind::kRecordDropped, recordIndex, recordOffset, "", recordedDestination);
      }
    }
  });

  if (result == DataFileResult::kTruncated) trace(Kind::kStopped, recordIndex, fieldOffset, field, std::wstring());
  return result;
}

}  // namespace kiv
