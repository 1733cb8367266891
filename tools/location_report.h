#pragma once
// The text of "kivctl explain" and "kivctl status": the library's decision
// on the platform executable, step by step, from a LocationTrace filled by
// the library's own decision code, and the names of the kernel objects that
// follow from the path.

#include <ostream>
#include <string>
#include <vector>

#include "format/data_file.h"
#include "location/platform_location.h"
#include "packages/install_history.h"

namespace kiv {

struct LocationReport {
  std::wstring libraryPath;
  bool libraryExists = false;
  std::wstring settingsPath;
  bool settingsRead = false;  // the settings file could be opened
  bool switchPresent = false;
  std::wstring switchText;    // the switch's value as written, when present
  std::wstring historyFilePath;
  bool historyExists = false;
  // What the history reader met, when the file was read: dropped records,
  // left-out sources and where it stopped.
  DataFileResult historyResult = DataFileResult::kNotDataFile;
  std::vector<HistoryTraceEvent> historyEvents;
  LocationTrace trace;
  bool decided = false;       // the decision's result
  std::wstring platformPath;  // what the session's path holds afterwards
};

void WriteLocationReport(const LocationReport& report, std::wostream& out);

// "platform path: "..."" and the six per-platform object names.
void WriteObjectNames(const std::wstring& platformPath, std::wostream& out);

}  // namespace kiv
