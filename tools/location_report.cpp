/*
 * Prints the finished decision as numbered steps, followed by the result and the object names.
 * WriteLocationReport sets the order: the switch, then the use-Kiv file and the installed packages
 * if the switch is 0, then the copy beside the library. The step writers decide nothing
 * themselves: they turn the flags and paths of the LocationTrace into text, and the flags say
 * which of the other fields have a meaning. A new state in the trace therefore needs its own
 * wording here.
 */
#include "tools/location_report.h"

#include "base/path_form.h"
#include "format/object_names.h"
#include "tools/component_list.h"
#include "tools/report_text.h"

namespace kiv {
namespace {

using Step = LocationTrace::Step;
using UseKivState = LocationTrace::UseKivState;

const wchar_t kIndent[] = L"   ";

void WriteSwitchStep(const LocationReport& report, std::wostream& out) {
  out << L"1. local platform switch\n";
  out << kIndent << L"settings file " << Quoted(report.settingsPath)
      << (report.settingsRead ? L": read\n" : L": absent or unreadable, every setting takes its default\n");
  out << kIndent << L"[Platform] UseLocalPlatform ";
  if (report.switchPresent) {
    // The text as written and the number it was read as stand side by side, so that an unexpected
    // reading of the setting shows.
    out << L"= " << Quoted(report.switchText) << L" reads as " << report.trace.localPlatformSwitch << L"\n";
  } else {
    out << L"is not set, so 0\n";
  }
  out << kIndent
      << (report.trace.localPlatformSwitch != 0
              ? L"-> not 0: only the platform executable beside the library is used (steps 2 and 3 are skipped)\n"
              : L"-> 0: the full search follows\n");
}

void WriteUseKivStep(const LocationReport& report, std::wostream& out) {
  const LocationTrace& trace = report.trace;
  out << L"2. use-Kiv file";
  if (!trace.useKivFilePath.empty()) out << L" " << Quoted(trace.useKivFilePath);
  // The indent is written once here, so each branch below adds just the rest of the line and its
  // newline.
  out << L"\n" << kIndent;
  // Only kDecoded leaves the switch and goes on; the other states return, because they have no
  // stored path to show.
  switch (trace.useKiv) {
    case UseKivState::kNotLooked:
      out << (trace.localPlatformSwitch != 0 ? L"not looked at: the switch decided\n"
                                             : L"not looked at: the library path has no folder\n");
      return;
    case UseKivState::kNoFile:
      out << L"absent (no file of that name, or a directory)\n";
      return;
    case UseKivState::kCannotOpen:
      out << L"cannot be opened: treated as absent\n";
      return;
    case UseKivState::kNotDataFile:
      out << L"not a data file (too short or another magic number): treated as absent "
             L"(kivctl dump shows why)\n";
      return;
    case UseKivState::kTruncated:
      out << L"ends inside the stored path: treated as absent (kivctl dump shows where)\n";
      return;
    case UseKivState::kDecoded:
      break;
  }
  out << L"stored path " << Quoted(trace.storedPath);
  // Tested before existence: for an unqualified path the flag storedPathExists says nothing
  // useful, since such a path is never looked up.
  if (!trace.storedPathQualified) {
    out << L" is not a fully qualified path of one file: it counts as missing and is never looked up in the "
           L"current directory; the path does not take it, and the search goes on\n";
    return;
  }
  // The canonical form is added only when it differs from the stored spelling, so that the usual
  // line does not show the same path twice.
  if (trace.canonicalStoredPath != trace.storedPath) out << L" (canonical " << Quoted(trace.canonicalStoredPath) << L")";
  if (trace.storedPathExists) {
    out << L" exists -> chosen; nothing else is looked at\n";
  } else {
    out << L" does not exist: the path keeps it, and the search goes on\n";
  }
}

// Builds the verdict on one record from its flags. The reasons are collected rather than stopping
// at the first, so a record that lacks components and is also too old shows both, joined by "; ".
std::wstring QualificationOf(const SelectionTrace& selection, const SelectionTrace::Record& record) {
  if (record.qualifies) return L"qualifies";
  std::wstring why;
  if (!record.componentsCovered) {
    // Keeps the bits that the library folder has and the record has not: with moduleMask 0x7 and
    // ownedModuleFlag 0x5 the rest is 0x2. Extra components of the record do not count against it.
    why = L"lacks " + ComponentNames(selection.moduleMask & ~record.ownedModuleFlag);
  }
  if (!record.versionComparable) {
    if (!why.empty()) why += L"; ";
    why += L"its version cannot be compared with the reference";
  } else if (!record.notOlderThanReference) {
    if (!why.empty()) why += L"; ";
    why += L"older than the reference";
  }
  return L"does not qualify: " + why;
}

// Reports what the reader met before the selection saw the records. The two early returns cover a
// history that gives no records at all; a truncated one goes on to the loop, where its kStopped
// event tells how far the reader came.
void WriteHistoryEvents(const LocationReport& report, std::wostream& out) {
  if (!report.historyExists) {
    out << kIndent << L"the history file does not exist: no packages are recorded\n";
    return;
  }
  if (report.historyResult == DataFileResult::kNotDataFile) {
    out << kIndent << L"the history file is not a data file (kivctl dump shows why): no packages are recorded\n";
    return;
  }
  for (const HistoryTraceEvent& event : report.historyEvents) {
    switch (event.kind) {
      case HistoryTraceEvent::Kind::kRecordDropped:
        out << kIndent << L"record " << event.recordIndex << L" " << Quoted(event.path)
            << (IsFullyQualifiedFilePath(event.path)
                    ? L" is dropped by the reader: its executable does not exist\n"
                    : L" is dropped by the reader: not a fully qualified path of one file, never looked up\n");
        break;
      case HistoryTraceEvent::Kind::kSourceLeftOut:
        out << kIndent << L"record " << event.recordIndex << L": source " << Quoted(event.path)
            << (IsFullyQualifiedFilePath(event.path)
                    ? L" is left out: it does not exist\n"
                    : L" is left out: not a fully qualified path of one file, never looked up\n");
        break;
      case HistoryTraceEvent::Kind::kStopped:
        out << kIndent << L"the reader stops at offset " << Hex32(event.offset, 4) << L" inside "
            << WidenAscii(event.field) << L": the data ends there; records before it are kept\n";
        break;
      // Stored records are skipped because WriteSelectionStep lists the records of the selection
      // with their verdicts.
      case HistoryTraceEvent::Kind::kRecordStored:
        break;
    }
  }
}

void WriteSelectionStep(const LocationReport& report, std::wostream& out) {
  const LocationTrace& trace = report.trace;
  out << L"3. installed packages, history " << Quoted(report.historyFilePath) << L"\n";
  // Nothing was selected, so the selection fields are not read and the history events are left out
  // too.
  if (!trace.selectionRun) {
    out << kIndent << L"not looked at: an earlier step decided\n";
    return;
  }
  WriteHistoryEvents(report, out);

  const SelectionTrace& selection = trace.selection;
  // The reference version comes from the copy beside the library, or failing that from a record
  // that lists this copy as a source. The line is begun here and finished by one of the branches
  // below.
  out << kIndent << L"copy beside the library " << Quoted(selection.besideExePath);
  if (selection.besideExeExists) {
    // Without a version there is nothing to compare with, but the step still goes on, so that the
    // components and each record's verdict are printed.
    if (selection.referenceVersion.empty()) {
      out << L" exists but has no version: no package can qualify\n";
    } else {
      out << L" exists, version " << Quoted(selection.referenceVersion) << L": the reference version\n";
    }
  } else if (selection.referenceFromSources) {
    out << L" is missing; a record lists it as a source with version " << Quoted(selection.referenceVersion)
        << L": the reference version\n";
  } else {
    out << L" is missing and no record lists it as a source: no reference version, no package is considered\n";
    // No package is considered without a reference, so the component mask and the records would
    // have nothing to explain.
    return;
  }
  out << kIndent << L"components beside the library: " << Hex32(selection.moduleMask) << L" ("
      << ComponentNames(selection.moduleMask) << L"); a package must carry all of them\n";
  // Said only for a history that exists and is a data file; for the other two cases
  // WriteHistoryEvents has already given the reason for the empty list.
  if (selection.records.empty() && report.historyExists && report.historyResult != DataFileResult::kNotDataFile) {
    out << kIndent << L"the reader kept no records\n";
  }
  for (const SelectionTrace::Record& record : selection.records) {
    out << kIndent << L"record " << Quoted(record.key) << L" version " << Quoted(record.version)
        << L" components " << Hex32(record.ownedModuleFlag) << L" (" << ComponentNames(record.ownedModuleFlag)
        << L"): " << QualificationOf(selection, record) << L"\n";
  }
  // An empty chosenKey means that no record won. With no records at all the lines above have
  // already said so, and nothing more is printed.
  if (selection.chosenKey.empty()) {
    if (!selection.records.empty()) out << kIndent << L"-> no record qualifies\n";
    return;
  }
  // A chosen key is not yet a result: chosenExists can be false, and then this step yields no path
  // although chosenKey is filled.
  out << kIndent << L"-> newest qualifying record " << Quoted(selection.chosenKey)
      << (selection.chosenExists ? L": chosen\n"
                                 : L": its executable has disappeared, so the step gives nothing (the next best "
                                   L"is not tried)\n");
}

void WriteBesideStep(const LocationReport& report, std::wostream& out) {
  const LocationTrace& trace = report.trace;
  out << L"4. platform executable beside the library";
  if (!trace.besideExePath.empty()) out << L" " << Quoted(trace.besideExePath);
  out << L"\n" << kIndent;
  // besideExeLooked comes first, because an empty path or a false besideExeExists explains
  // something only when the step was really reached.
  if (!trace.besideExeLooked) {
    out << L"not looked at: an earlier step decided\n";
  } else if (trace.besideExePath.empty()) {
    out << L"none: the library path has no folder\n";
  } else if (trace.besideExeExists) {
    out << L"exists -> chosen\n";
  } else {
    out << L"does not exist\n";
  }
}

// The switch has no default, so a compiler can warn about a Step that is added without a name.
// kNone leaves the switch and becomes "nothing".
const wchar_t* StepName(Step step) {
  switch (step) {
    case Step::kLocalSwitch:
      return L"the local platform switch";
    case Step::kUseKivFile:
      return L"the use-Kiv file";
    case Step::kInstalledPackage:
      return L"an installed package";
    case Step::kBesideLibrary:
      return L"the copy beside the library";
    case Step::kNone:
      break;
  }
  return L"nothing";
}

}  // namespace

void WriteLocationReport(const LocationReport& report, std::wostream& out) {
  out << L"library " << Quoted(report.libraryPath) << (report.libraryExists ? L" (exists)\n" : L" (missing)\n");
  WriteSwitchStep(report, out);
  // With the switch on, step 1 has already told that steps 2 and 3 are skipped, so the output goes
  // from 1 to 4.
  if (report.trace.localPlatformSwitch == 0) {
    WriteUseKivStep(report, out);
    WriteSelectionStep(report, out);
  }
  WriteBesideStep(report, out);
  // decided, not a filled platformPath, marks success: a qualified stored path stays in
  // platformPath even when its file does not exist.
  if (report.decided) {
    out << L"result: " << StepName(report.trace.decidedBy) << L" decides; the platform executable exists\n";
  } else {
    out << L"result: no existing platform executable; the session still names its objects after the path, "
        << (report.platformPath.empty() ? L"which stays empty\n" : L"which holds the stored path\n");
  }
  // Written in both outcomes, also for an empty path, since the session derives its object names
  // from whatever the path holds.
  WriteObjectNames(report.platformPath, out);
}

void WriteObjectNames(const std::wstring& platformPath, std::wostream& out) {
  out << L"platform path: " << Quoted(platformPath) << L"\n";
  out << L"object names:\n";
  const struct {
    ObjectRole role;
    const wchar_t* label;
  } roles[] = {{ObjectRole::kPlatformMutex, L"platform mutex"}, {ObjectRole::kReadyEvent, L"ready event"},
               {ObjectRole::kCallLock, L"call lock"},          {ObjectRole::kCallArea, L"call area"},
               {ObjectRole::kRequestEvent, L"request event"},  {ObjectRole::kResponseEvent, L"response event"}};
  for (const auto& role : roles) {
    std::wstring label = role.label;
    // Pads the labels so that the names line up. The longest labels have 14 characters, which
    // leaves two spaces; one of more than 16 would be cut off here.
    label.resize(16, L' ');
    out << L"  " << label << MakeObjectName(role.role, platformPath) << L"\n";
  }
}

}  // namespace kiv
