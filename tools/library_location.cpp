/*
 * Gathers what the location decision sees for a library folder and how it comes out.
 * DecideForLibraryIn loads the settings, takes the installation lock, lets DecideReported fill the
 * report and then calls ReadHistoryEvents, which decodes the history again just to collect lines
 * about what the reader meets. That second step uses historyExists and historyFilePath from the
 * same report, so it has to follow the decision. AppendReaderEvent adds its text while the decoder
 * runs, one trace event at a time.
 */
#include "tools/library_location.h"

#include <vector>

#include "base/canonical_path.h"
#include "base/decimal_text.h"
#include "base/file_reader.h"
#include "base/path_form.h"
#include "config/fixed_names.h"
#include "config/ini_document.h"
#include "config/installation_lock.h"
#include "packages/install_history.h"
#include "tools/report_text.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

const wchar_t kLibraryFileName[] = L"kivclient.dll";

// "   record N<joint>"path"" and the reader's verdict: missing when the path
// is one it looks up, unqualified when it is never looked up.
std::wstring ReaderPathLine(const HistoryTraceEvent& event, const wchar_t* joint, const wchar_t* missing,
                            const wchar_t* unqualified) {
  // With recordIndex 3 and joint ": source " the line begins "   record 3: source " and goes on
  // with the quoted path. Only the form of the path picks the verdict; the disk is not asked
  // again.
  return L"   record " + DecimalText(event.recordIndex) + joint + Quoted(event.path) +
         (IsFullyQualifiedFilePath(event.path) ? missing : unqualified);
}

// One line for each record the reader dropped, each source it left out and
// where it stopped.
void AppendReaderEvent(const HistoryTraceEvent& event, std::wstring& text) {
  switch (event.kind) {
    case HistoryTraceEvent::Kind::kRecordDropped:
      text += ReaderPathLine(event, L" ", L" is dropped by the reader: its executable does not exist\n",
                             L" is dropped by the reader: not a fully qualified path of one file, never looked up\n");
      break;
    case HistoryTraceEvent::Kind::kSourceLeftOut:
      text += ReaderPathLine(event, L": source ", L" is left out: it does not exist\n",
                             L" is left out: not a fully qualified path of one file, never looked up\n");
      break;
    case HistoryTraceEvent::Kind::kStopped:
      text += L"   the reader stops at offset " + Hex32(event.offset, 4) + L" inside " + WidenAscii(event.field) +
              L": the data ends there; records before it are kept\n";
      break;
    // A stored record is the normal case and gets no line.
    case HistoryTraceEvent::Kind::kRecordStored:
      break;
  }
}

void ReadHistoryEvents(LocationReport& report) {
  if (!report.historyExists) return;
  std::vector<uint8_t> bytes;
  // Set before the read, so that a failed read leaves kNotDataFile in the report.
  report.historyResult = DataFileResult::kNotDataFile;
  if (!ReadFileBytes(report.historyFilePath, bytes, DATA_FILE_READ_LIMIT)) {
    // The error code must be fetched straight after the failed read, because another Windows call
    // in between could replace it.
    report.trace.selection.historyRead = ReadFailureOutcome(::GetLastError());
    return;
  }
  const DataFileView view = LibraryDataFileView();
  HistoryDecodeEnv env;
  env.canonicalFile = view.canonicalFile;
  env.toWide = view.toWide;
  env.trace = [&report](const HistoryTraceEvent& event) { AppendReaderEvent(event, report.historyReaderLines); };
  // The decoder needs a map to fill, but only its trace events and its result are wanted here.
  KivInfoMap ignored;
  report.historyResult = DecodeInstallHistory(bytes.data(), static_cast<uint32_t>(bytes.size()), ignored, env);
}

}  // namespace

LocationReport DecideForLibraryIn(const std::wstring& libraryFolder, const std::wstring& historyFilePath) {
  LocationReport report;
  report.settingsPath = libraryFolder + kSettingsFileName;
  IniDocument settings;
  report.settingsLoad = settings.Load(report.settingsPath);

  // Held across the decision, which takes it no second time, and the second
  // reading of the history.
  const InstallationLock installation;
  LocationInputs inputs;
  inputs.moduleFullPath = libraryFolder + kLibraryFileName;
  // inputs holds a pointer to settings, so settings must stay alive until DecideReported has
  // returned.
  inputs.settings = &settings;
  inputs.historyFilePath = historyFilePath;
  DecideReported(installation, inputs, report);
  ReadHistoryEvents(report);
  return report;
}

}  // namespace kiv
