/*
 * Appends at most one line, beginning "to change: ", that says what to alter so that the decision
 * gets its earlier choice or finds an executable. AppendLocationAdvice goes through the causes in
 * the decision's own order: the switch, the use-Kiv file, the installed packages, then no
 * executable at all. A helper returns true once it has written its line, which ends the search, so
 * the earliest obstacle is the one named. It reads just the report, which must be complete,
 * including a historyResult corrected by a caller that read the history itself.
 */
#include "base/file_read_state.h"
#include "base/text_pieces.h"
#include "config/component_names.h"
#include "config/fixed_names.h"
#include "location/location_report.h"

namespace kiv {
namespace {

using UseKivState = LocationTrace::UseKivState;

const char kPrefix[] = "to change: ";

// The use-Kiv file that keeps the decision from its first choice; false
// when the file is absent or pins an existing executable.
bool AppendUseKivAdvice(const LocationTrace& trace, std::wstring& text) {
  const std::wstring& file = trace.useKivFilePath;
  switch (trace.useKiv) {
    // Neither state is an obstacle: there is no file to repair, so the caller goes on to the
    // packages.
    case UseKivState::kNotLooked:
    case UseKivState::kNoFile:
      return false;
    case UseKivState::kInUse:
      AppendFormat(text,
                   "%sthe use-Kiv file %q was held by another program (an installer or editor writing it) for "
                   "the whole wait: let that program finish, then start the application again\n",
                   kPrefix, &file);
      return true;
    case UseKivState::kCannotOpen:
      AppendFormat(text,
                   "%sthe use-Kiv file %q cannot be opened (step 2 names the error): let the application's user "
                   "read it, or replace it with kivctl use-kiv write %q PATH\n",
                   kPrefix, &file, &file);
      return true;
    case UseKivState::kNotDataFile:
    case UseKivState::kTruncated:
      // The format quotes the file three times, so its address is passed three times; arguments
      // and conversions must stay in step. PATH is literal text, for the user to replace.
      AppendFormat(text,
                   "%sthe use-Kiv file %q does not decode (kivctl dump %q shows why): write it again with "
                   "kivctl use-kiv write %q PATH, or delete it\n",
                   kPrefix, &file, &file, &file);
      return true;
    case UseKivState::kDecoded:
      break;
  }
  if (!trace.storedPathQualified) {
    AppendFormat(text,
                 "%sthe use-Kiv file %q pins %q, which is not a fully qualified path: write the full path "
                 "with kivctl use-kiv write %q PATH, or delete the file\n",
                 kPrefix, &file, &trace.storedPath, &file);
    return true;
  }
  // The pinned executable exists and was therefore chosen: the decision took its first choice.
  if (trace.storedPathExists) return false;
  // Names the canonical path instead of the stored text: for a missing file it holds the full
  // path, the exact place where the executable is expected.
  AppendFormat(text,
               "%sthe use-Kiv file %q pins %q, which does not exist: put the platform executable there, pin "
               "an existing one with kivctl use-kiv write %q PATH, or delete the file\n",
               kPrefix, &file, &trace.canonicalStoredPath, &file);
  return true;
}

// The installed packages that were recorded but not used; false when none
// is recorded or one was chosen from a history read completely.
bool AppendSelectionAdvice(const LocationReport& report, std::wstring& text) {
  // The tests run from the history file to its records, since advice about packages means little
  // while the file itself cannot be read in full.
  const SelectionTrace& selection = report.trace.selection;
  // The read state is tested before historyResult, which DecideReported presets to kComplete and
  // which therefore does not reveal a failed read.
  if (report.historyExists && selection.historyRead.state == FileReadState::kInUse) {
    AppendFormat(text,
                 "%sthe install history %q was held by another program (an installer writing it) for the whole "
                 "wait: let that program finish, then start the application again\n",
                 kPrefix, &report.historyFilePath);
    return true;
  }
  if (report.historyExists && selection.historyRead.state == FileReadState::kCannotOpen) {
    AppendFormat(text,
                 "%sthe install history %q cannot be opened (step 3 names the error): let the application's "
                 "user read it\n",
                 kPrefix, &report.historyFilePath);
    return true;
  }
  // Stands before the test for a chosen package, so a damaged history is reported even when one
  // was chosen: a lost record might have been the better choice. Each result other than kComplete
  // and kNotDataFile is worded as cut short.
  if (report.historyExists && report.historyResult != DataFileResult::kComplete) {
    AppendFormat(text,
                 "%sthe install history %q %s (kivctl dump %q shows where): restore it, or record the "
                 "packages again with kivctl history add\n",
                 kPrefix, &report.historyFilePath,
                 report.historyResult == DataFileResult::kNotDataFile ? "is not a data file, so no package is read"
                                                                      : "is cut short; the records after the cut are "
                                                                        "lost",
                 &report.historyFilePath);
    return true;
  }
  // A chosen key's executable existed when it was looked up: a key whose
  // executables have all gone is no installed package, and the next best is
  // chosen instead.
  if (!selection.chosenKey.empty()) return false;
  if (selection.records.empty()) return false;
  // Without a reference version there is none to quote as the minimum in the advice below, so the
  // copy beside the library has to be put right first.
  if (selection.referenceVersion.empty()) {
    AppendFormat(text,
                 "%sthe copy beside the library %q has no version, so no recorded package can qualify: put a "
                 "platform executable with a version resource there\n",
                 kPrefix, &selection.besideExePath);
    return true;
  }
  // The line stays open here. The components are inserted when the mask names some; with a mask of
  // 0 the text runs straight on to " and record it with ...", which brings the '\n'.
  AppendFormat(text, "%sno recorded package qualifies (step 3 says why for each): install one not older than %q",
               kPrefix, &selection.referenceVersion);
  if (selection.moduleMask != 0) {
    AppendAscii(text, " that carries ");
    AppendComponentNames(text, selection.moduleMask);
  }
  AppendAscii(text, " and record it with kivctl history add, or leave it so if the copy beside the library is meant\n");
  return true;
}

}  // namespace

void AppendLocationAdvice(const LocationReport& report, std::wstring& text) {
  const LocationTrace& trace = report.trace;
  const std::wstring exeName = GetPlatformExeName();
  // With the switch on, the use-Kiv file and the packages were not looked at, so their trace
  // fields support no advice. Both ways out of this block return.
  if (trace.localPlatformSwitch != 0) {
    if (report.decided) return;
    // %w, like %q, is given the address of a std::wstring, which these local copies provide for
    // the two names.
    const std::wstring key = kLocalPlatformKey;
    const std::wstring section = kLocalPlatformSection;
    AppendFormat(text,
                 "%sthe switch allows only the copy beside the library: put %w at %q, or set %w=0 under [%w] "
                 "in %q so that the use-Kiv file and the installed packages count\n",
                 kPrefix, &exeName, &trace.besideExePath, &key, &section, &report.settingsPath);
    return;
  }
  // Asked before report.decided: a later step may have found an executable although this file
  // failed, and the failure is still worth a line.
  if (AppendUseKivAdvice(trace, text)) return;
  // The selection's part of the trace is filled when the selection runs, so it is not consulted
  // otherwise.
  if (trace.selectionRun && AppendSelectionAdvice(report, text)) return;
  // Nothing stood in the way of an earlier choice, so an executable that was found needs no
  // advice, as with the copy beside the library and no packages recorded.
  if (report.decided) return;
  AppendFormat(text,
               "%sno platform executable exists: put %w at %q, pin one with kivctl use-kiv write %q PATH, or "
               "install a platform package and record it with kivctl history add\n",
               kPrefix, &exeName, &trace.besideExePath, &trace.useKivFilePath);
}

}  // namespace kiv
