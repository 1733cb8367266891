/*
 * Turns install history bytes into a map that can be edited, and the map back into records ready
 * for the encoder. Decoding fills the map, the put and remove functions change it, and the last
 * two functions convert it and compute its encoded size. The edits find a record by its normalized
 * destination, so both must normalize in the same way. Nothing here touches the disk.
 */
#include "tools/history_edit.h"

#include "base/normalize_path.h"

namespace kiv {

HistoryForEditing DecodeHistoryForEditing(const uint8_t* bytes, uint32_t count,
                                          const std::function<std::wstring(const std::string&)>& toWide,
                                          const std::function<std::wstring(const std::wstring&)>& storable) {
  HistoryForEditing history;
  HistoryDecodeEnv env;
  env.canonicalFile = storable;
  env.toWide = toWide;
  // Runs during the decode call below and writes into history by reference, so the place of a stop
  // and the left-out entries are complete when that call returns.
  env.trace = [&history](const HistoryTraceEvent& event) {
    switch (event.kind) {
      case HistoryTraceEvent::Kind::kStopped:
        history.stopOffset = event.offset;
        history.stopRecord = event.recordIndex;
        history.stopField = event.field;
        break;
      case HistoryTraceEvent::Kind::kRecordDropped:
      case HistoryTraceEvent::Kind::kSourceLeftOut:
        history.leftOut.push_back(event);
        break;
      // Nothing to note: such a record is already in history.records.
      case HistoryTraceEvent::Kind::kRecordStored:
        break;
    }
  };
  history.result = DecodeInstallHistory(bytes, count, history.records, env);
  return history;
}

bool PutHistoryRecord(KivInfoMap& records, const std::wstring& destination, const std::wstring& version,
                      uint32_t ownedModuleFlag, const std::vector<std::wstring>& sources) {
  KivInfo info;
  info.dstPath = destination;
  info.desVersion = version;
  info.ownedModuleFlag = ownedModuleFlag;
  for (const std::wstring& source : sources) info.srcPaths.insert(NormalizePath(source));
  const std::wstring key = NormalizePath(destination);
  // Must be asked before the assignment, because records[key] creates a missing entry. Only the
  // key and the sources are normalized; dstPath keeps the spelling it was given.
  const bool replaced = records.count(key) != 0;
  records[key] = std::move(info);
  return replaced;
}

bool RemoveHistoryRecord(KivInfoMap& records, const std::wstring& destination) {
  return records.erase(NormalizePath(destination)) != 0;
}

// The output follows the map's own order, not the order of the file that was read, so a rewrite
// can rearrange records.
std::vector<HistoryRecord> HistoryRecordsOf(const KivInfoMap& records,
                                            const std::function<std::string(const std::wstring&)>& toAnsi) {
  std::vector<HistoryRecord> out;
  out.reserve(records.size());
  for (const auto& entry : records) {
    HistoryRecord record;
    record.dstPath = toAnsi(entry.second.dstPath);
    record.version = toAnsi(entry.second.desVersion);
    record.ownedModuleFlag = entry.second.ownedModuleFlag;
    for (const std::wstring& source : entry.second.srcPaths) record.srcPaths.push_back(toAnsi(source));
    out.push_back(std::move(record));
  }
  return out;
}

// Has to match the layout that EncodeInstallHistory writes, with each string as a four-byte length
// plus its bytes. One record with a 10-byte path, a 7-byte version and no source takes 8 + 14 + 11
// + 4 + 4 = 41 bytes; a 12-byte source adds 16.
uint64_t EncodedHistorySize(const std::vector<HistoryRecord>& records) {
  constexpr uint64_t kUInt32 = 4;
  auto stringSize = [](const std::string& text) { return kUInt32 + text.size(); };
  uint64_t size = kUInt32 + kUInt32;  // magic, count
  for (const HistoryRecord& record : records) {
    // The two plain numbers are the component mask and the count of sources.
    size += stringSize(record.dstPath) + stringSize(record.version) + kUInt32 + kUInt32;
    for (const std::string& source : record.srcPaths) size += stringSize(source);
  }
  return size;
}

}  // namespace kiv
