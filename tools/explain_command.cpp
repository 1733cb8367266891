// explain and status: the library's decision for a library folder.

#include "base/path_helpers.h"
#include "channel/call_transport.h"
#include "format/object_names.h"
#include "location/object_names_report.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/library_location.h"
#include "tools/report_text.h"
#include "tools/tool_support.h"

namespace kiv {
namespace {

// The library folder and the history file the options name (empty: the
// machine's). False (with the exit code in exitCode) when --dir names no
// folder.
bool ResolveInputs(const ParsedArgs& args, ToolContext& context, std::wstring& folder, std::wstring& history,
                   int& exitCode) {
  // The default is the tool's own folder, taken as it is; only a folder from --dir is tested for
  // existence.
  folder = context.toolDir;
  if (args.Has(L"dir")) {
    const std::wstring given = args.Value(L"dir");
    if (given.empty()) {
      exitCode = Fail(context, EXIT_BAD_ARGUMENTS, L"--dir needs a folder");
      return false;
    }
    folder = AsDirectory(FullPathOf(given));
    if (KindOfPath(folder) != PathKind::kDirectory) {
      exitCode = Fail(context, EXIT_NOT_FOUND, L"no folder " + folder);
      return false;
    }
  }
  // An empty history path means the machine's file to the caller, so an empty --history value must
  // be refused here; otherwise it would quietly select that file.
  if (args.Has(L"history") && args.Value(L"history").empty()) {
    exitCode = Fail(context, EXIT_BAD_ARGUMENTS, L"--history needs a file");
    return false;
  }
  history = args.Has(L"history") ? FullPathOf(args.Value(L"history")) : std::wstring();
  return true;
}

}  // namespace

// The whole report is printed before the outcome is judged, so a failed decision still shows how
// it came about and what is advised; only the exit code and the message differ.
int RunExplainCommand(const ParsedArgs& args, ToolContext& context) {
  std::wstring folder;
  std::wstring history;
  int exitCode = EXIT_OK;
  if (!ResolveInputs(args, context, folder, history, exitCode)) return exitCode;
  const LocationReport report = DecideForLibraryIn(folder, history);
  std::wstring text;
  AppendLocationReport(report, text);
  AppendObjectNames(report.platformPath, text);
  AppendLocationAdvice(report, text);
  context.out << text;
  context.out.flush();
  if (!report.decided) return Fail(context, EXIT_NOT_FOUND, L"no existing platform executable for " + report.libraryPath);
  return EXIT_OK;
}

// The exit code depends on the mutex alone. A missing executable is printed but does not end the
// command, so a platform that still holds its mutex is reported as running with EXIT_OK.
int RunStatusCommand(const ParsedArgs& args, ToolContext& context) {
  std::wstring folder;
  std::wstring history;
  int exitCode = EXIT_OK;
  if (!ResolveInputs(args, context, folder, history, exitCode)) return exitCode;
  const LocationReport report = DecideForLibraryIn(folder, history);
  std::wstring text;
  AppendObjectNames(report.platformPath, text);
  context.out << L"library " << Quoted(report.libraryPath) << L"\n" << text;
  context.out << L"platform executable "
              << (IsExistingFile(report.platformPath) ? L"exists\n" : L"does not exist\n");
  // The mutex name is made from the decided path, so the answer concerns the platform at that
  // path; one running from another folder is looked for under the name made from its own path.
  const bool running = IsPlatformMutexPresent(MakePlatformMutexName(report.platformPath).c_str());
  context.out << (running ? L"platform: running\n" : L"platform: not running\n");
  context.out.flush();
  if (!running) return Fail(context, EXIT_NOT_FOUND, L"the platform is not running");
  return EXIT_OK;
}

}  // namespace kiv
