#pragma once
// Editing the install history (format in packages/install_history.h).
//
// The file is read for editing with every destination and source taken as
// existing: the library's reader drops records whose executable is missing
// at the moment, and a rewrite from that view would lose them for good.
// Each path goes through the caller's storable form (kivctl: the canonical
// form, or the full normal form of a file that does not exist yet), so that
// records match on canonical form. Records are kept under the library's key
// (NormalizePath of that form), so an edit replaces the record the library
// would replace, and are written back in key order: the destination in its
// storable spelling, the sources in normalised form, which the reader maps
// to the same keys. A path the reader never looks up (not fully qualified,
// a wildcard) is not kept: a record with such a destination is left out of
// a rewrite, and so is such a source; both are listed in leftOut.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/data_file.h"
#include "packages/install_history.h"
#include "packages/kiv_info.h"

namespace kiv {

struct HistoryForEditing {
  DataFileResult result = DataFileResult::kNotDataFile;
  KivInfoMap records;
  // Where decoding stopped, for kTruncated.
  uint32_t stopOffset = 0;
  uint32_t stopRecord = 0;
  std::string stopField;
  // kRecordDropped and kSourceLeftOut events: paths that are not fully
  // qualified or hold a wildcard, as recorded.
  std::vector<HistoryTraceEvent> leftOut;
};

// storable: the form a path is kept in; empty leaves the path out as if it
// were missing.
HistoryForEditing DecodeHistoryForEditing(const uint8_t* bytes, uint32_t count,
                                          const std::function<std::wstring(const std::string&)>& toWide,
                                          const std::function<std::wstring(const std::wstring&)>& storable);

// Adds the record, or replaces the whole record with the same key. True when
// one was replaced. destination and sources are already in storable form;
// the record keeps destination as its spelling.
bool PutHistoryRecord(KivInfoMap& records, const std::wstring& destination, const std::wstring& version,
                      uint32_t ownedModuleFlag, const std::vector<std::wstring>& sources);

// False when no record has the key of destination.
bool RemoveHistoryRecord(KivInfoMap& records, const std::wstring& destination);

// The records in key order, texts converted by toAnsi: each destination in
// its spelling (dstPath), each source as its key.
std::vector<HistoryRecord> HistoryRecordsOf(const KivInfoMap& records,
                                            const std::function<std::string(const std::wstring&)>& toAnsi);

// The size of the file EncodeInstallHistory makes of records, computed
// without the DATA_FILE_READ_LIMIT that makes the encoder refuse.
uint64_t EncodedHistorySize(const std::vector<HistoryRecord>& records);

}  // namespace kiv
