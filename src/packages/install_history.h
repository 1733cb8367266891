#pragma once
// The install history file: the platform packages installed on the machine.
// It is a data file (format/data_file.h) in the value stream encoding
// (format/value_stream.h):
//
//   uint32   magic              DATA_FILE_MAGIC (0x65EF0); else: no file
//   uint32   count              number of package records that follow
//   record   count times:
//     string   dstPath          full path of the package's platform executable
//     string   version          its version text (packages/version.h)
//     uint32   ownedModuleFlag  component mask of the package
//                               (COMPONENT_* in config/fixed_names.h)
//     uint32   srcCount         number of source paths that follow
//     string   srcPath          srcCount times: a platform executable the
//                               package was installed from
//
// Strings are 8-bit text in the ANSI code page of the reading thread. Only
// the first DATA_FILE_READ_LIMIT (65,536) bytes take part; bytes after the
// last record are ignored. A writer holds the installation mutex
// (GetRegMutexName) while it changes the file.
//
// Decoding, record by record:
// - paths are converted to UTF-16 first; a path that is not fully qualified
//   or holds a wildcard (base/path_form.h) counts as missing and is never
//   looked up, so nothing is resolved against the current directory;
// - any other path is looked up as recorded and replaced by its canonical
//   form (base/canonical_path.h); a path without one counts as missing;
// - keys and sources are the canonical forms normalised
//   (base/normalize_path.h); the record keeps the canonical destination as
//   dstPath, which is what the platform is started by;
// - a source that is missing is left out, a repeated one kept once;
// - a record whose destination is missing is read completely and dropped,
//   so the next record starts at the right place;
// - a stored record replaces the whole of an earlier one with the same
//   destination; map entries the file does not mention stay;
// - when the data ends inside a value, the records stored before stay and
//   the one being decoded is dropped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/data_file.h"
#include "packages/kiv_info.h"

namespace kiv {

// What the decoder met, for tools that show why a file gives the map it
// gives.
struct HistoryTraceEvent {
  enum class Kind {
    kRecordStored,   // path: the destination, now a key of the map
    kRecordDropped,  // path: the destination as recorded, which is missing
    kSourceLeftOut,  // path: the source as recorded, which is missing
    kStopped,        // the data ended inside the value named by field
  };
  Kind kind = Kind::kStopped;
  uint32_t recordIndex = 0;  // 0-based; for kStopped in "count" it is 0
  uint32_t offset = 0;       // file offset of the record, or for kStopped of the value
  const char* field = "";    // kStopped: "count", "dstPath", "version",
                             // "ownedModuleFlag", "srcCount" or "srcPath"
  std::wstring path;
};

// The decoder's view of the machine. The Windows reader passes
// CanonicalFilePath and AnsiToWide; tests and fuzzers answer from memory.
struct HistoryDecodeEnv {
  // The canonical form of a fully qualified path without wildcards that
  // names an existing file (not a directory); empty when it names none.
  std::function<std::wstring(const std::wstring&)> canonicalFile;
  // The reading thread's ANSI code page to UTF-16.
  std::function<std::wstring(const std::string&)> toWide;
  // Optional: sources are looked up by this one when it is set, by
  // canonicalFile otherwise (a reader that defers the lookup of destinations
  // still has to know which sources exist).
  std::function<std::wstring(const std::wstring&)> canonicalSource;
  // Optional.
  std::function<void(const HistoryTraceEvent&)> trace;
  // False for a reader that will not consult the sources: they are read
  // past, neither converted nor looked up, and every srcPaths stays empty.
  bool sourcesWanted = true;
};

// Adds the records in bytes (the whole file as loaded; only the first
// DATA_FILE_READ_LIMIT bytes are looked at) to kivMap. kNotDataFile leaves
// kivMap unchanged; kTruncated keeps what was stored before the data ended.
DataFileResult DecodeInstallHistory(const uint8_t* bytes, uint32_t count, KivInfoMap& kivMap,
                                    const HistoryDecodeEnv& env);

// The same decoding with each stored record handed to store, in file order,
// instead of entering a map: a record that would replace an earlier one
// with the same key is handed over as well. Its kRecordStored event follows
// the hand-over.
using HistoryRecordSink = std::function<void(std::wstring key, KivInfo&& info)>;
DataFileResult DecodeInstallHistory(const uint8_t* bytes, uint32_t count, const HistoryRecordSink& store,
                                    const HistoryDecodeEnv& env);

// Writer side, for installers, tools and tests. Texts are already in the
// reader's ANSI code page.
struct HistoryRecord {
  std::string dstPath;
  std::string version;
  uint32_t ownedModuleFlag = 0;
  std::vector<std::string> srcPaths;
};

// One record, at the stream's position.
void WriteHistoryRecord(ValueStream& writer, const HistoryRecord& record);

// The whole file. Throws StreamError when it would exceed
// DATA_FILE_READ_LIMIT bytes.
std::vector<uint8_t> EncodeInstallHistory(const std::vector<HistoryRecord>& records);

}  // namespace kiv
