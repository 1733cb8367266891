/*
 * Prints what a data file holds, offset by offset, and what the library makes of it.
 * ReportUseKivFile and ReportInstallHistory first run the decoder over the bytes, then put its
 * result into words. DecodedLength finds how many bytes a decoder needed by trying shorter
 * prefixes, which shows where ignored bytes begin. FitDataFile uses the same prefix decoders
 * without printing, to tell how well the bytes suit each of the two formats.
 */
#include "tools/data_file_report.h"

#include <map>
#include <vector>

#include "base/path_form.h"
#include "config/use_kiv_file.h"
#include "packages/install_history.h"
#include "packages/kiv_info.h"
#include "packages/version.h"
#include "tools/component_list.h"
#include "tools/history_edit.h"
#include "tools/report_text.h"

namespace kiv {
namespace {

constexpr uint32_t kUInt32Size = 4;

// Offsets and leftover counts are measured against the bytes the library loads, not the whole
// file: a file of 70,000 bytes counts as 65,536.
uint32_t LoadedCount(uint32_t count) { return count < DATA_FILE_READ_LIMIT ? count : DATA_FILE_READ_LIMIT; }

std::wstring Offset(uint32_t offset) { return Hex32(offset, 4); }

std::wstring Plural(uint64_t count, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

// The magic number, or why the bytes are no data file. True for a data file.
bool ReportMagic(const uint8_t* bytes, uint32_t count, std::wostream& out) {
  const uint32_t loaded = LoadedCount(count);
  // Data of 0 to 3 bytes ends here, so the read below has its four bytes.
  if (loaded < kUInt32Size) {
    out << Offset(0) << L"  magic: the data ends after " << Plural(loaded, L"byte", L"bytes")
        << L", inside the 4-byte magic number\n";
    return false;
  }
  uint32_t magic = 0;
  ValueStream reader(bytes, loaded);
  reader.ReadUInt32(magic);
  if (magic != DATA_FILE_MAGIC) {
    out << Offset(0) << L"  magic " << Hex32(magic) << L", not " << Hex32(DATA_FILE_MAGIC) << L"\n";
    return false;
  }
  out << Offset(0) << L"  magic " << Hex32(magic) << L"\n";
  return true;
}

// With 100 bytes loaded and 60 decoded, reports 40 bytes from offset 60 on, the offset in
// hexadecimal. decodedLength must come from a complete decoding, as the 0 that DecodedLength
// returns otherwise would count every byte as left over.
void ReportLeftOver(uint32_t count, uint32_t decodedLength, std::wostream& out) {
  const uint32_t loaded = LoadedCount(count);
  if (decodedLength < loaded) {
    out << Plural(loaded - decodedLength, L"byte", L"bytes") << L" from offset " << Offset(decodedLength)
        << L" on are not read (ignored)\n";
  }
}

DataFileResult DecodeUseKivPrefix(const uint8_t* bytes, uint32_t length) {
  std::string ignored;
  return DecodeUseKivFile(bytes, length, ignored);
}

DataFileResult DecodeHistoryPrefix(const uint8_t* bytes, uint32_t length,
                                   const std::function<std::wstring(const std::string&)>& toWide) {
  // The last callback hands each path back unchanged, so the result does not depend on which files
  // exist on this machine.
  return DecodeHistoryForEditing(bytes, length, toWide, [](const std::wstring& path) { return path; }).result;
}

bool Exists(const DataFileView& view, const std::wstring& path) { return !LookUpDataFilePath(view, path).empty(); }

const wchar_t kNotQualified[] = L"not a fully qualified path of one file";

}  // namespace

// An empty result means either that the path is not fully qualified or that no such file was
// found; a caller that must tell these apart asks IsFullyQualifiedFilePath itself. The check comes
// first so that a relative path is never resolved against the current directory.
std::wstring LookUpDataFilePath(const DataFileView& view, const std::wstring& path) {
  if (!IsFullyQualifiedFilePath(path)) return std::wstring();
  return view.canonicalFile(path);
}

namespace {

}  // namespace

// Finds the shortest complete prefix by halving, which relies on every longer prefix being
// complete too. With 10 bytes loaded and 7 needed, it tries 10, 5, 7 and 6, and returns 7. A full
// load of 65,536 bytes takes 17 decodings.
uint32_t DecodedLength(uint32_t count, const std::function<DataFileResult(uint32_t length)>& decodePrefix) {
  uint32_t high = LoadedCount(count);
  if (decodePrefix(high) != DataFileResult::kComplete) return 0;
  uint32_t low = 0;  // decodePrefix(low) is not complete: 0 bytes hold no magic number
  // Throughout the loop high is a complete length and low is not. A gap above 1 puts middle
  // strictly between them, so each step narrows the range and the loop ends with high just above
  // low.
  while (high - low > 1) {
    const uint32_t middle = low + (high - low) / 2;
    if (decodePrefix(middle) == DataFileResult::kComplete) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return high;
}

DataFileResult ReportUseKivFile(const uint8_t* bytes, uint32_t count, const DataFileView& view, std::wostream& out) {
  std::string storedAnsi;
  const DataFileResult result = DecodeUseKivFile(bytes, count, storedAnsi);
  if (!ReportMagic(bytes, count, out)) {
    out << L"not a data file: the library treats the use-Kiv file as absent\n";
    return result;
  }

  const uint32_t loaded = LoadedCount(count);
  const uint32_t pathOffset = kUInt32Size;
  // With the magic number in place, decoding can fail only at the stored path: inside its byte
  // count, when fewer than 8 bytes are loaded, or in the text that the count announces.
  if (result != DataFileResult::kComplete) {
    if (loaded < pathOffset + kUInt32Size) {
      out << Offset(pathOffset) << L"  stored path: the data ends inside its 4-byte byte count\n";
    } else {
      uint32_t announced = 0;
      // The reader starts at the byte count, so after reading it BytesLeft is what remains for the
      // text. With 20 bytes loaded that is 12, and an announced count of 30 is reported as
      // exceeding 12.
      ValueStream reader(bytes + pathOffset, loaded - pathOffset);
      reader.ReadUInt32(announced);
      out << Offset(pathOffset) << L"  stored path: its byte count " << announced << L" exceeds the "
          << Plural(reader.BytesLeft(), L"byte", L"bytes") << L" that follow"
          << (count > DATA_FILE_READ_LIMIT ? L" within the 65,536 bytes read" : L"") << L"\n";
    }
    out << L"decoding stops at offset " << Offset(pathOffset)
        << L": the library treats the use-Kiv file as absent\n";
    return result;
  }

  const std::wstring storedPath = view.toWide(storedAnsi);
  out << Offset(pathOffset) << L"  stored path, "
      << Plural(storedAnsi.size(), L"byte", L"bytes") << L": " << Quoted(storedPath) << L"\n";
  ReportLeftOver(count, DecodedLength(count, [bytes](uint32_t length) { return DecodeUseKivPrefix(bytes, length); }),
                 out);
  const std::wstring canonical = LookUpDataFilePath(view, storedPath);
  // This must be tested before canonical, which is empty for such a path as well and would have it
  // reported as a file that does not exist.
  if (!IsFullyQualifiedFilePath(storedPath)) {
    out << L"the stored path is " << kNotQualified
        << L": the library counts it as missing, never looks it up in the current directory, and goes on to "
           L"the installed packages and the copy beside it\n";
  } else if (!canonical.empty()) {
    out << L"the stored path exists";
    if (canonical != storedPath) out << L" as " << Quoted(canonical);
    out << L": the library uses it and looks nowhere else\n";
  } else {
    out << L"the stored path does not exist: the library goes on to the installed packages and the copy "
           L"beside it, and keeps this path when they give none\n";
  }
  return result;
}

DataFileResult ReportInstallHistory(const uint8_t* bytes, uint32_t count, const DataFileView& view,
                                    std::wostream& out) {
  // Every record as written, whatever exists: each is stored in this map as
  // it is decoded, and copied out at that moment, since a later record with
  // the same destination replaces it.
  struct RecordSeen {
    uint32_t index;
    uint32_t offset;
    std::wstring key;
    KivInfo info;
  };
  // Paths the reader never looks up are dropped even here, and reported
  // with their record.
  std::vector<RecordSeen> seen;
  std::vector<HistoryTraceEvent> unqualified;
  KivInfoMap everything;
  // Holds an event only once stopped is true.
  HistoryTraceEvent stop;
  bool stopped = false;
  HistoryDecodeEnv allExist;
  // Answering with the path itself makes every path count as existing, so records with missing
  // files still reach the report and are marked there.
  allExist.canonicalFile = [](const std::wstring& path) { return path; };
  allExist.toWide = view.toWide;
  allExist.trace = [&](const HistoryTraceEvent& event) {
    switch (event.kind) {
      case HistoryTraceEvent::Kind::kRecordStored:
        seen.push_back(RecordSeen{event.recordIndex, event.offset, event.path, everything[event.path]});
        break;
      case HistoryTraceEvent::Kind::kRecordDropped:
      case HistoryTraceEvent::Kind::kSourceLeftOut:
        unqualified.push_back(event);
        break;
      case HistoryTraceEvent::Kind::kStopped:
        stop = event;
        stopped = true;
        break;
    }
  };
  const DataFileResult result = DecodeInstallHistory(bytes, count, everything, allExist);

  if (!ReportMagic(bytes, count, out)) {
    out << L"not a data file: the library sees no installed packages\n";
    return result;
  }
  const uint32_t loaded = LoadedCount(count);
  // The count is printed only when all its 4 bytes are loaded; otherwise the stop message at the
  // end says where the data ends. The magic number is read again just to move the reader on to the
  // count.
  if (loaded >= 2 * kUInt32Size) {
    uint32_t magic = 0;
    uint32_t recordCount = 0;
    ValueStream reader(bytes, loaded);
    reader.ReadUInt32(magic);
    reader.ReadUInt32(recordCount);
    out << Offset(kUInt32Size) << L"  count " << recordCount << L"\n";
  }

  // Every record met, in file order: a stored one with what the reader
  // kept, and the paths it never looks up with the record they belong to.
  struct RecordMet {
    // Points into seen, which must not grow while met is in use; null for a record that was not
    // stored.
    const RecordSeen* stored = nullptr;
    uint32_t offset = 0;
    std::vector<std::wstring> unqualifiedSources;
    std::wstring unqualifiedDestination;
  };
  // The key is the record index, so the map brings together what is known of one record from both
  // lists and walks the records in file order.
  std::map<uint32_t, RecordMet> met;
  for (const RecordSeen& record : seen) {
    met[record.index].stored = &record;
    met[record.index].offset = record.offset;
  }
  for (const HistoryTraceEvent& event : unqualified) {
    RecordMet& record = met[event.recordIndex];
    record.offset = event.offset;
    if (event.kind == HistoryTraceEvent::Kind::kSourceLeftOut) {
      record.unqualifiedSources.push_back(event.path);
    } else {
      record.unqualifiedDestination = event.path;
    }
  }

  std::map<std::wstring, uint32_t> storedBy;  // key -> index of the record stored under it
  for (const auto& [index, recordMet] : met) {
    out << L"record " << index << L" at " << Offset(recordMet.offset) << L"\n";
    if (recordMet.stored == nullptr) {
      // The destination was not fully qualified, or the data ended inside
      // the record after one of its sources.
      const bool cutShort = recordMet.unqualifiedDestination.empty();
      if (!cutShort) {
        out << L"  destination " << Quoted(recordMet.unqualifiedDestination) << L" (" << kNotQualified << L")\n";
      }
      for (const std::wstring& source : recordMet.unqualifiedSources)
        out << L"  source " << Quoted(source) << L" (" << kNotQualified << L")\n";
      out << (cutShort ? L"  -> the data ends inside this record\n" : L"  -> dropped: the library never looks it up\n");
      continue;
    }
    const RecordSeen& record = *recordMet.stored;
    const bool destinationExists = Exists(view, record.info.dstPath);
    out << L"  destination " << Quoted(record.key) << (destinationExists ? L" (exists)\n" : L" (missing)\n");
    int32_t ignored = 0;
    // The version is compared with itself just to learn whether it is valid; the ordering that
    // comes back is not used.
    const bool validVersion = CompareVersions(record.info.desVersion, record.info.desVersion, ignored);
    out << L"  version " << Quoted(record.info.desVersion)
        << (validVersion ? L"" : L" (not a valid version: the record never qualifies)") << L"\n";
    out << L"  components " << Hex32(record.info.ownedModuleFlag) << L" ("
        << ComponentNames(record.info.ownedModuleFlag) << L")\n";
    for (const std::wstring& source : record.info.srcPaths) {
      out << L"  source " << Quoted(source)
          << (Exists(view, source) ? L" (exists)" : L" (missing: left out of the record)") << L"\n";
    }
    for (const std::wstring& source : recordMet.unqualifiedSources)
      out << L"  source " << Quoted(source) << L" (" << kNotQualified << L": left out of the record)\n";
    // Leaving the loop body here keeps the record out of storedBy, so a later record with the same
    // destination is not said to replace one that was dropped.
    if (!destinationExists) {
      out << L"  -> dropped: its executable does not exist\n";
      continue;
    }
    auto earlier = storedBy.find(record.key);
    if (earlier != storedBy.end()) {
      out << L"  -> stored, replacing record " << earlier->second << L" (same destination)\n";
    } else {
      out << L"  -> stored\n";
    }
    // The newest record takes over the key: if records 0, 2 and 3 share an existing destination, 2
    // is shown replacing 0, and 3 replacing 2.
    storedBy[record.key] = record.index;
  }

  if (stopped) {
    out << L"decoding stops at offset " << Offset(stop.offset) << L", inside " << WidenAscii(stop.field);
    // The count stands before the records, so a stop inside it has no record number to show and no
    // record to drop.
    if (std::string(stop.field) != "count") out << L" of record " << stop.recordIndex;
    out << L": the data ends there";
    if (count > DATA_FILE_READ_LIMIT) out << L" (the library reads only the first 65,536 bytes)";
    out << L"; the records stored before it are kept"
        << (std::string(stop.field) == "count" ? L"" : L", this one is dropped") << L"\n";
  } else {
    // Reached only when the decoder did not stop early, so the prefix search has a complete
    // decoding to start from.
    ReportLeftOver(count,
                   DecodedLength(count,
                                 [bytes, &view](uint32_t length) {
                                   return DecodeHistoryPrefix(bytes, length, view.toWide);
                                 }),
                   out);
  }

  // The library's own view: the same decoder with the real existence test.
  KivInfoMap kivMap;
  HistoryDecodeEnv libraryEnv;
  // With the view's own lookup, missing files drop out, and records with the same destination end
  // as one entry. The number of packages printed can therefore be lower than the count in the
  // file.
  libraryEnv.canonicalFile = view.canonicalFile;
  libraryEnv.toWide = view.toWide;
  DecodeInstallHistory(bytes, count, kivMap, libraryEnv);
  out << L"the library reads " << Plural(kivMap.size(), L"package", L"packages") << (kivMap.empty() ? L"\n" : L":\n");
  for (const auto& entry : kivMap) {
    out << L"  " << Quoted(entry.first) << L" version " << Quoted(entry.second.desVersion) << L" components "
        << ComponentNames(entry.second.ownedModuleFlag) << L", "
        << Plural(entry.second.srcPaths.size(), L"source", L"sources") << L"\n";
  }
  return result;
}

// Both formats begin with the same magic number, so it cannot tell them apart and both decoders
// are tried. The exact flags add whether a decoder needed every loaded byte: if 40 bytes are
// loaded and the use-Kiv decoding is complete after 20, useKiv is complete but useKivExact is
// false.
DataFileFit FitDataFile(const uint8_t* bytes, uint32_t count,
                        const std::function<std::wstring(const std::string&)>& toWide) {
  DataFileFit fit;
  const uint32_t loaded = LoadedCount(count);
  fit.useKiv = DecodeUseKivPrefix(bytes, count);
  if (fit.useKiv == DataFileResult::kComplete) {
    fit.useKivExact =
        DecodedLength(count, [bytes](uint32_t length) { return DecodeUseKivPrefix(bytes, length); }) == loaded;
  }
  fit.history = DecodeHistoryPrefix(bytes, count, toWide);
  // The length is searched for only after a complete decoding; otherwise DecodedLength gives 0,
  // which would equal loaded for empty data and pass as an exact fit.
  if (fit.history == DataFileResult::kComplete) {
    fit.historyExact = DecodedLength(count, [bytes, &toWide](uint32_t length) {
                         return DecodeHistoryPrefix(bytes, length, toWide);
                       }) == loaded;
  }
  return fit;
}

}  // namespace kiv
