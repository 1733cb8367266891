#pragma once
// The text of the decision on the platform executable, step by step, from a
// LocationTrace filled by the decision itself: what "kivctl explain" prints
// before the object names. It lives beside the decision, in the library's
// own layers, so that anything of the library that reports a decision
// writes these same lines; the tool adds what only it reads (the history
// reader's notes, historyReaderLines).

#include <string>

#include "config/ini_document.h"
#include "format/data_file.h"
#include "location/platform_location.h"

namespace kiv {

struct LocationReport {
  // Out of line: the members' construction and destruction are written once.
  LocationReport();
  ~LocationReport();

  std::wstring libraryPath;
  bool libraryExists = false;
  std::wstring settingsPath;
  IniLoadResult settingsLoad;  // how loading the settings file ended
  std::wstring historyFilePath;
  bool historyExists = false;
  // What the history reader met, when the file was read.
  DataFileResult historyResult = DataFileResult::kNotDataFile;
  // Lines ending in '\n', written under step 3 when the history is a data
  // file: what the reader dropped, left out and where it stopped. Only the
  // tool reads the history a second time to fill them.
  std::wstring historyReaderLines;
  LocationTrace trace;
  bool decided = false;       // the decision's result
  std::wstring platformPath;  // what the session's path holds afterwards
};

// DecidePlatformPathFor on report.platformPath (empty, as a new session
// decides, unless the caller set it) with the report filled: the library
// and the switch from inputs, the history file (inputs.historyFilePath, or
// the machine's, determined under installation, the caller's hold of the
// installation mutex) and whether it exists. The whole decision runs under
// that hold, which the selection uses instead of taking the mutex again,
// with the trace, the hold and the history file of inputs replaced in place.
// settingsPath and settingsLoad are the caller's; historyResult is set to
// kComplete (a caller that reads the history itself corrects it).
bool DecideReported(const InstallationLock& installation, LocationInputs& inputs, LocationReport& report);

// The report as lines, each ending in '\n', appended to text; the object
// names (location/object_names_report.h) follow it in kivctl explain.
void AppendLocationReport(const LocationReport& report, std::wstring& text);

// What to change, as one line "to change: ...\n" appended to text, when the
// decision left its first choice (a use-Kiv file that pins nothing usable,
// a damaged history, recorded packages that do not qualify) or found no
// executable; nothing when it took its first choice cleanly, or when only
// the copy beside the library exists and no package is recorded. kivctl
// explain ends with it; the library's trace leaves it out.
void AppendLocationAdvice(const LocationReport& report, std::wstring& text);

}  // namespace kiv
