#include "packages/install_history.h"

#include <utility>

#include "packages/normalize_path.h"

namespace kiv {
namespace {

using Kind = HistoryTraceEvent::Kind;

uint32_t CountOf(size_t size) {
  if (size > UINT32_MAX) throw StreamError("install history: too many entries");
  return static_cast<uint32_t>(size);
}

}  // namespace

DataFileResult DecodeInstallHistory(const uint8_t* bytes, uint32_t count, KivInfoMap& kivMap,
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

  const DataFileResult result = DecodeDataFile(bytes, count, [&](ValueStream& out_stream) {
    auto at = [&](const char* name) {
      field = name;
      fieldOffset = out_stream.BytesUsed();
    };
    uint32_t kiv_installed_count = 0;
    at("count");
    out_stream.ReadUInt32(kiv_installed_count);

    for (recordIndex = 0; recordIndex < kiv_installed_count; ++recordIndex) {
      const uint32_t recordOffset = out_stream.BytesUsed();
      std::string strDstPath;
      at("dstPath");
      out_stream.ReadString(strDstPath);
      const std::wstring destination = NormalizePath(env.toWide(strDstPath));

      std::string strDesVersion;
      uint32_t ownedModuleFlag = 0;
      uint32_t kiv_src_count = 0;
      at("version");
      out_stream.ReadString(strDesVersion);
      at("ownedModuleFlag");
      out_stream.ReadUInt32(ownedModuleFlag);
      at("srcCount");
      out_stream.ReadUInt32(kiv_src_count);

      KivInfo one_kiv_info;
      one_kiv_info.desVersion = env.toWide(strDesVersion);
      one_kiv_info.ownedModuleFlag = ownedModuleFlag;
      for (uint32_t i = 0; i < kiv_src_count; ++i) {
        std::string strSrcPath;
        at("srcPath");
        out_stream.ReadString(strSrcPath);
        std::wstring source = NormalizePath(env.toWide(strSrcPath));
        if (env.fileExists(source)) {
          one_kiv_info.srcPaths.insert(std::move(source));
        } else {
          trace(Kind::kSourceLeftOut, recordIndex, recordOffset, "", source);
        }
      }

      if (env.fileExists(destination)) {
        kivMap[destination] = std::move(one_kiv_info);
        trace(Kind::kRecordStored, recordIndex, recordOffset, "", destination);
      } else {
        trace(Kind::kRecordDropped, recordIndex, recordOffset, "", destination);
      }
    }
  });

  if (result == DataFileResult::kTruncated) trace(Kind::kStopped, recordIndex, fieldOffset, field, std::wstring());
  return result;
}

void WriteHistoryRecord(ValueStream& in_stream, const HistoryRecord& record) {
  in_stream.WriteString(record.dstPath);
  in_stream.WriteString(record.version);
  in_stream.WriteUInt32(record.ownedModuleFlag);
  in_stream.WriteUInt32(CountOf(record.srcPaths.size()));
  for (const std::string& source : record.srcPaths) in_stream.WriteString(source);
}

std::vector<uint8_t> EncodeInstallHistory(const std::vector<HistoryRecord>& records) {
  return EncodeDataFile([&records](ValueStream& in_stream) {
    in_stream.WriteUInt32(CountOf(records.size()));
    for (const HistoryRecord& record : records) WriteHistoryRecord(in_stream, record);
  });
}

}  // namespace kiv
