/*
 * Turns a filled LocationReport into indented lines, one block for each step of the search for the
 * platform executable, and closes with a result line. AppendLocationReport drives it: the switch
 * comes first, the use-Kiv file and the installed packages follow when the switch reads as 0, then
 * the copy beside the library and the result. The helpers append to one shared string and often
 * write just part of a line, so the order of their calls forms the sentences. Nothing is decided
 * and no file is opened here: the decision must have filled the report and its trace before.
 */
#include "location/location_report.h"

#include "base/text_pieces.h"
#include "config/component_names.h"
#include "config/settings_encoding.h"

namespace kiv {
namespace {

using Step = LocationTrace::Step;
using UseKivState = LocationTrace::UseKivState;

const char kIndent[] = "   ";

// Indents once, in front of the text: a line break inside it would leave the following line at the
// margin. The text may be a fragment without '\n' that the caller goes on with.
void AppendIndented(std::wstring& text, const char* ascii) {
  AppendAscii(text, kIndent);
  AppendAscii(text, ascii);
}

// A step's heading, with the path it looks at quoted after it unless empty.
void AppendHeading(std::wstring& text, const char* heading, const std::wstring& path) {
  // Both formats get the same arguments; the shorter one leaves the path unused. %q takes the
  // address of a std::wstring, not the string itself.
  AppendFormat(text, path.empty() ? "%s\n" : "%s %q\n", heading, &path);
}

// "in use by another process ..., error=32 (ERROR_SHARING_VIOLATION)" or
// "unreadable, error=5 (ERROR_ACCESS_DENIED)", for
// a file the reader could not read.
void AppendUnread(std::wstring& text, const FileReadOutcome& read) {
  // Each state other than kInUse is worded as unreadable, so a caller must have ruled out kRead
  // and kMissing first. The text ends without '\n', as each caller adds what the failure means for
  // its file.
  if (read.state == FileReadState::kInUse) {
    AppendFormat(text, "in use by another process for all of %u ms, error=%e", kFileInUseWaitMs, read.error);
  } else {
    AppendFormat(text, "unreadable, error=%e", read.error);
  }
}

// Finishes the line that AppendSwitchStep began with the settings path. The order matters: a
// missing file has no error to name, and the encoding is named once the file is known to have been
// read.
void AppendSettingsState(const LocationReport& report, std::wstring& text) {
  const IniLoadResult& load = report.settingsLoad;
  if (load.file.state == FileReadState::kMissing) {
    AppendAscii(text, ": absent, every setting takes its default\n");
    return;
  }
  if (load.file.state != FileReadState::kRead) {
    AppendAscii(text, ": ");
    AppendUnread(text, load.file);
    AppendAscii(text, ", so it counts as absent, every setting takes its default; the next session built reads it "
                      "again\n");
    return;
  }
  // Usable() picks the words on both sides of the encoding's name, so the two tests must agree: a
  // usable file gives ": read as NAME", another ": its encoding is NAME, which is not read ...".
  AppendAscii(text, load.Usable() ? ": read as " : ": its encoding is ");
  AppendEncodingName(text, load.encoding);
  AppendAscii(text, load.Usable() ? "\n"
                                  : ", which is not read (only UTF-16LE and UTF-8 are): counts as absent, every "
                                    "setting takes its default\n");
}

void AppendSwitchStep(const LocationReport& report, std::wstring& text) {
  AppendFormat(text, "1. local platform switch\n   settings file %q", &report.settingsPath);
  AppendSettingsState(report, text);
  AppendAscii(text, "   [Platform] UseLocalPlatform ");
  // The raw text is quoted beside the number it parsed to, so that a text reading as 0 can be told
  // from a setting that is absent. Both lead to the full search; a value other than 0, negative
  // ones included, restricts it.
  if (report.trace.switchPresent) {
    AppendFormat(text, "= %q reads as %d\n", &report.trace.switchText, report.trace.localPlatformSwitch);
  } else {
    AppendAscii(text, "is not set, so 0\n");
  }
  AppendIndented(text, report.trace.localPlatformSwitch != 0 ? "-> not 0: only the platform executable beside "
                                                               "the library is used (steps 2 and 3 "
                                                               "are skipped)\n"
                                                             : "-> 0: the full search follows\n");
}

// Words for the states that need no details from the trace. AppendUseKivStep writes the two unread
// states before it calls this, and goes on with the stored path itself for kDecoded.
const char* UseKivStateText(const LocationTrace& trace) {
  switch (trace.useKiv) {
    case UseKivState::kNotLooked:
      // With a switch of 0 the state can still be kNotLooked: ReadStoredPlatformPathFor returns
      // before noting a state when the library path has no folder.
      return trace.localPlatformSwitch != 0 ? "not looked at: the switch decided\n"
                                            : "not looked at: the library path has no folder\n";
    case UseKivState::kNoFile:
      return "absent (no file of that name, or a directory)\n";
    case UseKivState::kInUse:
    case UseKivState::kCannotOpen:
      return nullptr;
    case UseKivState::kNotDataFile:
      return "not a data file (too short or another magic number): treated as "
             "absent (kivctl dump shows why)\n";
    case UseKivState::kTruncated:
      return "ends inside the stored path: treated as absent (kivctl dump shows "
             "where)\n";
    case UseKivState::kDecoded:
      break;
  }
  return nullptr;
}

void AppendUseKivStep(const LocationReport& report, std::wstring& text) {
  const LocationTrace& trace = report.trace;
  AppendHeading(text, "2. use-Kiv file", trace.useKivFilePath);
  if (trace.useKiv == UseKivState::kInUse || trace.useKiv == UseKivState::kCannotOpen) {
    // The trace keeps just a state and an error code for this file. They are put back into a
    // FileReadOutcome so that AppendUnread words the failure as it does for the settings and the
    // history.
    FileReadOutcome read;
    read.state = trace.useKiv == UseKivState::kInUse ? FileReadState::kInUse : FileReadState::kCannotOpen;
    read.error = trace.useKivError;
    AppendAscii(text, kIndent);
    AppendUnread(text, read);
    AppendAscii(text, ": treated as absent\n");
    return;
  }
  AppendIndented(text, UseKivStateText(trace));
  if (trace.useKiv != UseKivState::kDecoded) return;
  AppendFormat(text, "stored path %q", &trace.storedPath);
  // Must come before the qualification test: the decision marks a path that is too long as
  // qualified as well, so it would pass that test. A value other than 0 is the length in
  // characters.
  if (trace.storedPathTooLong != 0) {
    AppendFormat(text,
                 " is too long (%u characters): it counts as missing and is never handed to the system; the "
                 "path does not take it, and the search goes on\n",
                 static_cast<uint32_t>(trace.storedPathTooLong));
    return;
  }
  if (!trace.storedPathQualified) {
    AppendAscii(text,
                " is not a fully qualified path of one file: it counts "
                "as missing and is never looked up in the "
                "current directory; the path does not take it, and the "
                "search goes on\n");
    return;
  }
  // The canonical form appears when it differs from the stored text. For a missing file it is the
  // full path, which the decision has put into the session's path although the search goes on.
  if (trace.canonicalStoredPath != trace.storedPath) AppendFormat(text, " (canonical %q)", &trace.canonicalStoredPath);
  AppendAscii(text, trace.storedPathExists ? " exists -> chosen; nothing else is looked at\n"
                                           : " does not exist: the path keeps it, and the search goes on\n");
}

// Completes a record's line. Missing components and an unsuitable version are independent reasons,
// so both are named when both hold, joined by "; ".
void AppendQualification(const SelectionTrace& selection, const SelectionTrace::Record& record, std::wstring& text) {
  if (record.qualifies) {
    AppendAscii(text, "qualifies");
    return;
  }
  AppendAscii(text, "does not qualify: ");
  bool first = true;
  if (!record.componentsCovered) {
    AppendAscii(text, "lacks ");
    // Leaves the required bits that the record lacks: with a moduleMask of 7 and a record owning
    // 5, 7 & ~5 is 2, so one component is named. Bits the record has beyond the mask play no part.
    AppendComponentNames(text, selection.moduleMask & ~record.ownedModuleFlag);
    first = false;
  }
  // One clause covers both flags, and the comparison comes first: a version that cannot be
  // compared cannot be called older either.
  if (!record.versionComparable || !record.notOlderThanReference) {
    if (!first) AppendAscii(text, "; ");
    AppendAscii(text, !record.versionComparable ? "its version cannot be compared with the reference"
                                                : "older than the reference");
  }
}

void AppendMask(std::wstring& text, uint32_t mask) {
  AppendFormat(text, "%x (", mask);
  AppendComponentNames(text, mask);
  AppendAscii(text, ")");
}

// The history file could be looked at but not read.
bool HistoryUnread(const LocationReport& report) {
  // This outcome comes from the selection's own read, so it has a meaning once the selection has
  // run; AppendSelectionStep returns before asking when it has not.
  const FileReadState state = report.trace.selection.historyRead.state;
  return report.historyExists && (state == FileReadState::kInUse || state == FileReadState::kCannotOpen);
}

// A failed read is reported ahead of historyResult, because DecideReported presets that field to
// kComplete and it does not show the failure.
void AppendHistoryState(const LocationReport& report, std::wstring& text) {
  if (!report.historyExists) {
    AppendIndented(text, "the history file does not exist: no packages are recorded\n");
  } else if (HistoryUnread(report)) {
    AppendIndented(text, "the history file is ");
    AppendUnread(text, report.trace.selection.historyRead);
    AppendAscii(text, ": no packages are recorded\n");
  } else if (report.historyResult == DataFileResult::kNotDataFile) {
    AppendIndented(text,
                   "the history file is not a data file (kivctl dump "
                   "shows why): no packages are recorded\n");
  } else {
    // A history that is cut short comes here too. The lines bring their own '\n', and when the
    // caller has filled none, nothing is added.
    text += report.historyReaderLines;
  }
}

void AppendSelectionStep(const LocationReport& report, std::wstring& text) {
  const LocationTrace& trace = report.trace;
  AppendFormat(text, "3. installed packages, history %q\n", &report.historyFilePath);
  if (!trace.selectionRun) {
    AppendIndented(text, "not looked at: an earlier step decided\n");
    return;
  }
  AppendHistoryState(report, text);

  const SelectionTrace& selection = trace.selection;
  // The line stays open after the path; each branch below finishes it with the reference version
  // or with the reason there is none.
  AppendFormat(text, "   copy beside the library %q", &selection.besideExePath);
  if (selection.besideExeTooLong != 0) {
    AppendFormat(text, " is too long (%u characters): no reference version, no package is considered\n",
                 static_cast<uint32_t>(selection.besideExeTooLong));
    return;
  }
  // Unlike the two cases that return, this one goes on to the records, so that each is still
  // listed with the reason it fails.
  if (selection.besideExeExists && selection.referenceVersion.empty()) {
    AppendAscii(text, " exists but has no version: no package can qualify\n");
  } else if (selection.besideExeExists || selection.referenceFromSources) {
    AppendFormat(
        text, "%s%q: the reference version\n",
        selection.besideExeExists ? " exists, version " : " is missing; a record lists it as a source with version ",
        &selection.referenceVersion);
  } else {
    AppendAscii(text,
                " is missing and no record lists it as a source: no "
                "reference version, no package is "
                "considered\n");
    return;
  }
  AppendIndented(text, "components beside the library: ");
  AppendMask(text, selection.moduleMask);
  AppendAscii(text, "; a package must carry all of them\n");
  // Meant for a history that was read as a data file and yielded nothing. In the three excluded
  // cases AppendHistoryState has already said that no packages are recorded.
  if (selection.records.empty() && report.historyExists && report.historyResult != DataFileResult::kNotDataFile &&
      !HistoryUnread(report)) {
    AppendIndented(text, "the reader kept no records\n");
  }
  for (const SelectionTrace::Record& record : selection.records) {
    AppendFormat(text, "   record %q version %q components ", &record.key, &record.version);
    AppendMask(text, record.ownedModuleFlag);
    AppendAscii(text, ": ");
    AppendQualification(selection, record, text);
    AppendAscii(text, "\n");
  }
  // With no records at all the lines above have already explained it, so a verdict is added just
  // when there were records to judge.
  if (selection.chosenKey.empty()) {
    if (!selection.records.empty()) AppendIndented(text, "-> no record qualifies\n");
    return;
  }
  AppendFormat(text, "   -> newest qualifying record %q: chosen\n", &selection.chosenKey);
}

void AppendBesideStep(const LocationReport& report, std::wstring& text) {
  const LocationTrace& trace = report.trace;
  AppendHeading(text, "4. platform executable beside the library", trace.besideExePath);
  if (trace.besideExeLooked && trace.besideExeTooLong != 0) {
    AppendFormat(text, "   too long (%u characters): counts as missing\n", static_cast<uint32_t>(trace.besideExeTooLong));
    return;
  }
  // The order of the tests matters: a step that was not reached has an empty path too, and must
  // not be put down to a library path without a folder.
  AppendIndented(text, !trace.besideExeLooked        ? "not looked at: an earlier step decided\n"
                       : trace.besideExePath.empty() ? "none: the library path has no folder\n"
                       : trace.besideExeExists       ? "exists -> chosen\n"
                                                     : "does not exist\n");
}

// There is no default label, so a compiler can warn about an enumerator without a case; kNone
// leaves the switch and becomes "nothing".
const char* StepName(Step step) {
  switch (step) {
    case Step::kLocalSwitch:
      return "the local platform switch";
    case Step::kUseKivFile:
      return "the use-Kiv file";
    case Step::kInstalledPackage:
      return "an installed package";
    case Step::kBesideLibrary:
      return "the copy beside the library";
    case Step::kNone:
      break;
  }
  return "nothing";
}

}  // namespace

LocationReport::LocationReport() = default;
LocationReport::~LocationReport() = default;

void AppendLocationReport(const LocationReport& report, std::wstring& text) {
  AppendFormat(text, "library %q%s", &report.libraryPath, report.libraryExists ? " (exists)\n" : " (missing)\n");
  AppendSwitchStep(report, text);
  // With the switch on, steps 2 and 3 are left out entirely, as step 1 has announced. Step 4 is
  // written either way, because the switch too uses the copy beside the library.
  if (report.trace.localPlatformSwitch == 0) {
    AppendUseKivStep(report, text);
    AppendSelectionStep(report, text);
  }
  AppendBesideStep(report, text);
  if (report.decided) {
    AppendFormat(text, "result: %s decides; the platform executable exists\n", StepName(report.trace.decidedBy));
  } else {
    AppendAscii(text,
                "result: no existing platform executable; the session "
                "still names its objects after the "
                "path, ");
    // A search without a result can still leave a path: ReadStoredPlatformPathFor stores a fully
    // qualified path even when its file is missing, and then returns false.
    AppendAscii(text, report.platformPath.empty() ? "which stays empty\n" : "which holds the stored path\n");
  }
}

}  // namespace kiv
