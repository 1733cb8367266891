#pragma once
// What the library reads from the two data files (the use-Kiv file,
// config/use_kiv_file.h, and the install history, packages/install_history.h),
// value by value with byte offsets, and where and why decoding stops. The
// values come from the library's own decoders; nothing here reads the format
// a second time.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "format/data_file.h"

namespace kiv {

// How the reports see the machine: the reading thread's ANSI code page and
// the library's lookup of a path read from a data file: the canonical form
// of a fully qualified path without wildcards naming an existing file (not a
// directory), or empty when the path counts as missing
// (HistoryDecodeEnv::canonicalFile).
struct DataFileView {
  std::function<std::wstring(const std::string&)> toWide;
  std::function<std::wstring(const std::wstring&)> canonicalFile;
};

// The library's answer for a path from a data file: a path that is not fully
// qualified (base/path_form.h) is never handed to the view.
std::wstring LookUpDataFilePath(const DataFileView& view, const std::wstring& path);

// bytes: the file as the library loads it (at most DATA_FILE_READ_LIMIT
// bytes are looked at). Both return the decoder's result.
DataFileResult ReportUseKivFile(const uint8_t* bytes, uint32_t count, const DataFileView& view, std::wostream& out);
DataFileResult ReportInstallHistory(const uint8_t* bytes, uint32_t count, const DataFileView& view,
                                    std::wostream& out);

// How the bytes fit each data file. Exact: decodes completely and leaves no
// byte of the loaded data over.
struct DataFileFit {
  DataFileResult useKiv = DataFileResult::kNotDataFile;
  DataFileResult history = DataFileResult::kNotDataFile;
  bool useKivExact = false;
  bool historyExact = false;
};
DataFileFit FitDataFile(const uint8_t* bytes, uint32_t count,
                        const std::function<std::wstring(const std::string&)>& toWide);

// The number of bytes a decoder reads: the shortest prefix of the first
// min(count, DATA_FILE_READ_LIMIT) bytes for which decodePrefix(length)
// returns kComplete, or 0 when not even all of them do. Decoders read values
// one after another from the start, so a prefix that decodes completely
// stays complete when it grows, and the shortest one is found by bisection.
uint32_t DecodedLength(uint32_t count, const std::function<DataFileResult(uint32_t length)>& decodePrefix);

}  // namespace kiv
