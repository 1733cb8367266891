// The install history's writer, apart from the decoder: the library only
// reads the history, and a function in the library's object file is linked
// into the DLL whether it is called or not.

#include "packages/install_history.h"

namespace kiv {
namespace {

uint32_t CountOf(size_t size) {
  if (size > UINT32_MAX) throw StreamError("install history: too many entries");
  return static_cast<uint32_t>(size);
}

}  // namespace

void WriteHistoryRecord(ValueStream& writer, const HistoryRecord& record) {
  writer.WriteString(record.dstPath);
  writer.WriteString(record.version);
  writer.WriteUInt32(record.ownedModuleFlag);
  writer.WriteUInt32(CountOf(record.srcPaths.size()));
  for (const std::string& source : record.srcPaths) writer.WriteString(source);
}

std::vector<uint8_t> EncodeInstallHistory(const std::vector<HistoryRecord>& records) {
  return EncodeDataFile([&records](ValueStream& writer) {
    writer.WriteUInt32(CountOf(records.size()));
    for (const HistoryRecord& record : records) WriteHistoryRecord(writer, record);
  });
}

}  // namespace kiv
